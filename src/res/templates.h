#pragma once

#include <span>
#include <string>

#include "texts/resource.h"

// Dialog templates as tables: each control's identifier, kind, text, position and size in dialog
// units, and the styles that change its behaviour. The window layer builds real widgets from
// them (ui::Dialog::Create, ui::Dialog::DoModal).
namespace res {

enum class Kind {
    Static,       // text; never takes the mouse, so a click reaches the dialog
    Icon,         // an icon resource; text holds nothing, iconId names it
    Edit,         // one-line edit field
    PushButton,   // also the default button (DefaultButton) and the owner-drawn spot (OwnerDraw)
    CheckBox,     // automatic check box
    RadioButton,  // automatic radio button: checks itself and clears its group (Group..Group)
    GroupBox,     // a frame with a title; transparent to the mouse, drawn below its neighbours
    ComboBox,     // drop-down list; Editable gives it an edit field, Sorted keeps items sorted
    Slider,       // trackbar; Vertical puts the minimum at the top
    TabControl,   // a tab header over a display area
};

// Styles. Controls are visible and enabled unless Hidden or Disabled says otherwise.
enum Style : unsigned {
    None = 0,
    Group = 1u << 0,          // starts a group (radio buttons, arrow-key moves)
    TabStop = 1u << 1,        // reached with the Tab key
    Password = 1u << 2,       // edit: masked entry
    ReadOnly = 1u << 3,       // edit
    DefaultButton = 1u << 4,  // push button: Enter clicks it
    OwnerDraw = 1u << 5,      // push button: nothing draws it, a clickable invisible spot
    Sorted = 1u << 6,         // combo box
    Editable = 1u << 7,       // combo box: drop-down with an edit field
    VScroll = 1u << 8,        // combo box list
    Vertical = 1u << 9,       // slider
    TicksBoth = 1u << 10,     // slider: ticks on both sides
    AutoTicks = 1u << 11,     // slider: a tick at every step until a frequency is set
    TextLeft = 1u << 12,      // check box: text left of the box
    AlignRight = 1u << 13,    // static
    AlignCenter = 1u << 14,   // static
    Border = 1u << 15,        // edit
    AutoHScroll = 1u << 16,   // edit: scrolls instead of stopping at the right edge
    Hidden = 1u << 17,
    Disabled = 1u << 18,
    NoPrefix = 1u << 19,  // static: '&' is shown as it is, not as a mnemonic mark
};
constexpr Style operator|(Style a, Style b) {
    return static_cast<Style>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

struct ControlTemplate {
    int id;  // -1: a control nobody addresses
    Kind kind;
    const char* text;  // '&' marks a mnemonic, "&&" is a literal '&'
    int x, y, cx, cy;  // dialog units
    Style style = None;
    int iconId = 0;  // Kind::Icon only
};

// Dialog-level styles.
enum DialogStyle : unsigned {
    Child = 1u << 0,        // a page: a child window without caption, hidden until shown
    Caption = 1u << 1,      // a title bar with the template's caption
    SysMenu = 1u << 2,      // a system menu (About, Close)
    ModalFrame = 1u << 3,   // fixed size frame
    NoBorder = 1u << 4,     // pop-up without caption and border
    CenterMouse = 1u << 5,  // opens centred on the mouse pointer
};
constexpr DialogStyle operator|(DialogStyle a, DialogStyle b) {
    return static_cast<DialogStyle>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

struct DialogTemplate {
    int id;
    const char* caption;
    int x, y, cx, cy;  // dialog units
    const char* fontName;
    int fontPointSize;
    DialogStyle style;
    std::span<const ControlTemplate> controls;
    const char* context;  // translation context of the caption and the control texts

    const ControlTemplate* FindControl(int controlId) const {
        for (const ControlTemplate& c : controls) {
            if (c.id == controlId) {
                return &c;
            }
        }
        return nullptr;
    }
};

// The template id, or null. Its texts are English; one layout serves every language.
const DialogTemplate* FindTemplate(int id);

// Every template, for checks over all of them.
std::span<const DialogTemplate> AllTemplates();

// A text of template t (its caption or a control's text) in the interface's language: the
// English text where there is no translation, nothing for an empty one.
std::string TranslatedText(const DialogTemplate& t, const char* text);

}  // namespace res
