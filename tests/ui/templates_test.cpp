// Dialog templates and the string table: texts as the system words them, dialog units turned
// into pixels from the template's font, and layouts that stay inside their dialogs.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTabBar>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "texts/translations.h"
#include "ui/dialog_units.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

namespace {

using namespace uitest;

// Checks the dialog templates and string table as data, then builds real Qt windows from them and
// measures the result. The data tests look a control up by template and control id and compare it
// in dialog units. The window tests turn those units into pixels with base units taken from the
// dialog's font and compare the widgets' geometry. The last suite repeats the fit check per
// language, and the language is global state, so it is set before a window is built and put back
// to English afterwards. A failed lookup here records the failure and hands back an empty static
// template, so callers can go on without a null check.
const res::ControlTemplate& ControlOf(int templateId, int controlId) {
    const res::DialogTemplate* t = res::FindTemplate(templateId);
    EXPECT_NE(t, nullptr);
    const res::ControlTemplate* c = t != nullptr ? t->FindControl(controlId) : nullptr;
    EXPECT_NE(c, nullptr) << "template " << templateId << " control " << controlId;
    static const res::ControlTemplate none{};
    return c != nullptr ? *c : none;
}

// Compares in dialog units with strict signs, so controls that merely touch do not overlap: with a
// at x 0, 10 wide, and b at x 10, the test 10 < 10 fails.
bool Overlap(const res::ControlTemplate& a, const res::ControlTemplate& b) {
    return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
}

// A combo box's template height is that of its opened list; closed, it is one line high.
int VisibleHeight(const res::ControlTemplate& c) {
    // The 12 is in dialog units, like cy: a combo box with a template height of 63 counts as 12
    // high.
    return c.kind == res::Kind::ComboBox ? 12 : c.cy;
}

// Shared edges count as inside. The visible height is used for the inner control alone, as the
// outer one is expected to be a group box whose full height counts.
bool Inside(const res::ControlTemplate& inner, const res::ControlTemplate& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cx <= outer.x + outer.cx &&
           inner.y + VisibleHeight(inner) <= outer.y + outer.cy;
}

// The expected values pin the rounding. -5.5 has to become -6, not -5, so adding a half and
// truncating would fail for negative numbers. A denominator of 0 gives 0 instead of a division
// fault.
TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int number, numerator, denominator, expected;
    };
    const Case cases[] = {
        {7, 11, 4, 19},  // 19.25
        {5, 11, 4, 14},  // 13.75
        {2, 11, 4, 6},   // 5.5 rounds up
        {-2, 11, 4, -6}, {14, 96, 72, 19}, {8, 96, 72, 11}, {10, 120, 72, 17}, {3, 5, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << "*" << c.numerator << "/" << c.denominator;
    }
}

TEST(DialogUnits, TheFontOfATemplateIsArialCompatibleAtItsPointSize) {
    // Qt reports the resolution as a floating-point number, while MulDiv works on whole ones, so
    // it is rounded first.
    const int dpi =
        static_cast<int>(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
    for (const char* face : {"Arial", "MS Shell Dlg"}) {
        // Points become pixels as points * dpi / 72: at 96 dpi, 14 points are 18.67 and so 19
        // pixels.
        const QFont font = DialogFont(face, 14);
        // QFontInfo tells which font was really matched, not which one was asked for, so this
        // fails on a machine that lacks Liberation Sans.
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans")) << face;
        EXPECT_EQ(font.pixelSize(), MulDiv(14, dpi, 72)) << face;
    }
}

TEST(DialogUnits, BaseUnitsFollowTheFontsAverageLetterWidthAndHeight) {
    const QFont font = DialogFont("Arial", 14);
    const BaseUnits units = DialogBaseUnits(font);
    const QFontMetricsF metrics(font);
    // The reference width is that of all 52 letters in one string divided by 52, so spacing
    // between neighbouring letters is part of the average.
    const double average = metrics.horizontalAdvance(QStringLiteral(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                           52.0;
    // Half a pixel of tolerance allows for a base unit rounded to a whole pixel; the 1e-9 absorbs
    // floating-point noise when the average falls exactly on a half.
    EXPECT_NEAR(units.x, average, 0.5 + 1e-9);
    EXPECT_EQ(units.y, QFontMetrics(font).height());
    // A bigger font gives bigger units: dialogs grow with the font resolution.
    const BaseUnits big = DialogBaseUnits(DialogFont("Arial", 28));
    // Twice the point size need only give more than one and a half times the units, which leaves
    // room for rounding and for font metrics that do not scale exactly.
    EXPECT_GT(big.x, units.x * 3 / 2);
    EXPECT_GT(big.y, units.y * 3 / 2);
}

TEST(DialogUnits, EachEdgeIsConvertedOnItsOwn) {
    const BaseUnits units{11, 21};
    // 68,21 47x13 on a page in Arial 14: x edges in quarters of 11, y edges in eighths of 21.
    const Rect r = MapDialogRect(Rect{68, 21, 68 + 47, 21 + 13}, units);
    // Traced: left 68*11/4 = 187, top 21*21/8 = 55.125 -> 55, right 115*11/4 = 316.25 -> 316,
    // bottom 34*21/8 = 89.25 -> 89.
    EXPECT_EQ(r, (Rect{187, 55, 316, 89}));
}

TEST(DialogUnits, ABuiltControlSitsWhereItsTemplateSaysInTheDialogsFont) {
    Host host;
    Page page(res::IDD_READINGS);
    // The host has to exist first, since the page is created as its child. A failed Create ends
    // the test here, before the widget handles are used.
    ASSERT_TRUE(page.Create(&host));
    const BaseUnits units = DialogBaseUnits(DialogFont("Arial", 14));
    const QWidget* rate = page.GetDlgItem(res::IDC_RATE)->GetSafeHwnd();
    const res::ControlTemplate& t = ControlOf(res::IDD_READINGS, res::IDC_RATE);
    EXPECT_EQ(rate->x(), MulDiv(t.x, units.x, 4));
    EXPECT_EQ(rate->y(), MulDiv(t.y, units.y, 8));
    // The right edge is the converted sum, not the converted left edge plus the converted width.
    // With a base unit of 11, x 2 and cx 2 give edges 5.5 -> 6 and 11, so 5 pixels, while a width
    // of 2 alone would round to 6.
    EXPECT_EQ(rate->x() + rate->width(), MulDiv(t.x + t.cx, units.x, 4));
    EXPECT_EQ(rate->y() + rate->height(), MulDiv(t.y + t.cy, units.y, 8));
    // 210 by 95 is the size of the page's template, so the page's own window follows the same
    // conversion as its controls.
    EXPECT_EQ(page.GetSafeHwnd()->width(), MulDiv(210, units.x, 4));
    EXPECT_EQ(page.GetSafeHwnd()->height(), MulDiv(95, units.y, 8));
    EXPECT_EQ(rate->font().pixelSize(), DialogFont("Arial", 14).pixelSize());

    // The Wi-Fi dialog uses its own, smaller font.
    Dialog wifi(res::IDD_WIFI_SETUP);
    ASSERT_TRUE(wifi.Create(nullptr));
    // Units are taken from this dialog's own font; those of the Arial 14 pages would give a far
    // larger window.
    const BaseUnits small = DialogBaseUnits(DialogFont("MS Shell Dlg", 8));
    EXPECT_EQ(wifi.GetSafeHwnd()->width(), MulDiv(205, small.x, 4));
    EXPECT_EQ(wifi.GetSafeHwnd()->height(), MulDiv(278, small.y, 8));
}

TEST(Templates, SizesFontsAndCaptionsAreTheSystems) {
    struct Case {
        int id;
        const char* caption;
        int cx, cy;
        const char* font;
        int points;
    };
    const Case cases[] = {
        {res::IDD_ABOUTBOX, "About Quorvel", 170, 62, "MS Shell Dlg", 8},
        {res::IDD_QUORVEL_DIALOG, "Kestiv-USB", 251, 150, "Arial", 14},
        {res::IDD_READINGS, "", 210, 95, "Arial", 14},
        {res::IDD_FACTORS, "", 210, 95, "Arial", 14},
        {res::IDD_MODE, "", 210, 95, "Arial", 14},
        {res::IDD_CONNECTION, "", 210, 95, "Arial", 14},
        {res::IDD_SERIAL_NUMBER, "Serial Number", 99, 85, "Arial", 10},
        {res::IDD_WIFI_SETUP, "Wifi Setup", 205, 278, "MS Shell Dlg", 8},
        {res::IDD_INFO_NAME, "", 122, 46, "MS Shell Dlg", 8},
        {res::IDD_INFO_ROUTER, "", 122, 46, "MS Shell Dlg", 8},
        {res::IDD_INFO_PORT, "", 149, 75, "MS Shell Dlg", 8},
        {res::IDD_INFO_NETWORK, "", 149, 57, "MS Shell Dlg", 8},
        {res::IDD_INFO_REMOTE, "", 162, 161, "MS Shell Dlg", 8},
    };
    for (const Case& c : cases) {
        const res::DialogTemplate* t = res::FindTemplate(c.id);
        // Stops at the first missing template, because the lines below read through the pointer.
        ASSERT_NE(t, nullptr) << c.id;
        EXPECT_STREQ(t->caption, c.caption) << c.id;
        EXPECT_EQ(t->cx, c.cx) << c.id;
        EXPECT_EQ(t->cy, c.cy) << c.id;
        EXPECT_STREQ(t->fontName, c.font) << c.id;
        EXPECT_EQ(t->fontPointSize, c.points) << c.id;
        // Pages and pop-ups are told apart by id range, not by a column in the table. A new
        // template numbered between the first and last page, or above the first pop-up, is
        // therefore expected to carry that kind's styles.
        const bool page = c.id >= res::IDD_READINGS && c.id <= res::IDD_CONNECTION;
        EXPECT_EQ((t->style & res::Child) != 0, page) << c.id;
        const bool popUp = c.id >= res::IDD_INFO_NAME;
        EXPECT_EQ((t->style & res::CenterMouse) != 0, popUp) << c.id;
        EXPECT_EQ((t->style & res::NoBorder) != 0, popUp) << c.id;
    }
    // 101 is an id of the string table, not of a dialog; an unknown template id has to give null.
    EXPECT_EQ(res::FindTemplate(101), nullptr);
}

TEST(Templates, ControlsHaveTheSystemsIdsPositionsAndStyles) {
    struct Case {
        int templateId, id;
        res::Kind kind;
        const char* text;
        int x, y, cx, cy;
        unsigned styles;  // that must be set
    };
    using K = res::Kind;
    // The styles column lists bits that have to be present, so a 0 there makes no demand on the
    // style at all.
    const Case cases[] = {
        {res::IDD_QUORVEL_DIALOG, res::IDC_END, K::PushButton, "End", 194, 7, 50, 14,
         res::DefaultButton},
        {res::IDD_READINGS, res::IDC_SENSITIVITY, K::Slider, "", 19, 13, 11, 60,
         res::Vertical | res::TicksBoth | res::AutoTicks | res::TabStop},
        {res::IDD_READINGS, res::IDC_TOTAL, K::Edit, "", 145, 63, 47, 13,
         res::Border | res::AutoHScroll | res::TabStop},
        {res::IDD_READINGS, res::IDC_RESET, K::PushButton, "Reset", 81, 64, 37, 11, res::TabStop},
        {res::IDD_FACTORS, res::IDC_DP_POSITION, K::Edit, "", 58, 27, 15, 12, res::Border},
        {res::IDD_FACTORS, res::IDC_MAX_PERIOD, K::Edit, "", 155, 72, 40, 12, res::TabStop},
        {res::IDD_MODE, res::IDC_OUTPUT_2_10V, K::RadioButton, "2 - 10V", 23, 56, 37, 10, 0},
        {res::IDD_MODE, res::IDC_OUTPUT_0_10V, K::RadioButton, "0 - 10V", 23, 45, 37, 10, 0},
        {res::IDD_MODE, res::IDC_INPUT_HIGH, K::RadioButton, "High sensitivity (I/P B)", 116, 23,
         76, 10, res::Group},
        {res::IDD_MODE, res::IDC_INPUT_STD, K::RadioButton, "Std.  sensitivity (I/P A)", 116, 34,
         75, 10, 0},
        {res::IDD_CONNECTION, res::IDC_SERIAL_NO, K::PushButton, "S.N&o.", 11, 9, 10, 6,
         res::OwnerDraw | res::TabStop},
        {res::IDD_CONNECTION, res::IDC_INSTRUMENTS, K::ComboBox, "", 15, 25, 177, 63,
         res::Editable | res::Sorted | res::VScroll | res::TabStop},
        {res::IDD_CONNECTION, res::IDC_HELP_NAME, K::PushButton, "?", 2, 25, 9, 10, 0},
        {res::IDD_CONNECTION, res::IDC_CONNECT, K::PushButton, "Connect", 161, 67, 35, 11, 0},
        {res::IDD_SERIAL_NUMBER, IDOK, K::PushButton, "OK", 25, 55, 50, 14, res::DefaultButton},
        {res::IDD_SERIAL_NUMBER, res::IDC_SERIAL, K::Edit, "", 21, 26, 58, 14, res::AutoHScroll},
        {res::IDD_ABOUTBOX, IDOK, K::PushButton, "OK", 113, 41, 50, 14, res::DefaultButton},
    };
    for (const Case& c : cases) {
        const res::ControlTemplate& t = ControlOf(c.templateId, c.id);
        EXPECT_EQ(t.kind, c.kind) << c.id;
        EXPECT_STREQ(t.text, c.text) << c.id;
        // Rect serves here as a carrier for four numbers: its last two fields hold the width and
        // height, not the right and bottom edges. One comparison then reports all four at once.
        EXPECT_EQ((Rect{t.x, t.y, t.cx, t.cy}), (Rect{c.x, c.y, c.cx, c.cy})) << c.id;
        // Masking with the expected bits lets a control carry further styles without failing.
        EXPECT_EQ(t.style & c.styles, c.styles) << c.id;
    }
    // The radio buttons take no tab stops; the Mode page's two groups start at 1020 and 1043.
    for (int id : {1020, 1021, 1022, 1023, 1024, 1025, 1043, 1044, 1045}) {
        const res::ControlTemplate& t = ControlOf(res::IDD_MODE, id);
        EXPECT_EQ(t.style & res::TabStop, 0u) << id;
        // The group bit marks where a set of radio buttons begins, so it has to be on the first
        // button of both sets and on none of the others. A stray one in the middle would split a
        // set in two.
        EXPECT_EQ((t.style & res::Group) != 0, id == 1020 || id == 1043) << id;
    }
}

TEST(Templates, HelpPopUpsCarryTheirTextsWordForWord) {
    // Reads the n-th control's text by position in the template. A missing template or an index
    // past the end gives an empty string, so the comparison fails with a readable message instead
    // of reading out of bounds.
    auto text = [](int id, std::size_t n) {
        const res::DialogTemplate* t = res::FindTemplate(id);
        return t != nullptr && n < t->controls.size() ? std::string(t->controls[n].text) : "";
    };
    EXPECT_EQ(text(144, 0),
              "If you wish to create a 'friendly name' for the instrument, select the instrument "
              "and type up to 20 characters in the edit box.");
    EXPECT_EQ(text(147, 0),
              "Enter access details for the router that is used by the Kestiv unit to access the "
              "network");
    EXPECT_EQ(text(148, 0),
              "Use a port number in the range 49152 to 65535.  The application will use the "
              "specified port and the next consecutive port number (e.g. 50111 and 50112).  There "
              "is no need to change from the default value unless a port conflict is indicated.");
    EXPECT_EQ(text(149, 0),
              "Choose between LAN (internal network) and Internet.  If the internet is used then a "
              "static IP address or domain name of the router connecting the controller to the "
              "internet must also be supplied.");
    EXPECT_EQ(text(150, 0),
              "A static IP address or domain name for the router connecting the controller to the "
              "internet must be specified.");
    // This text has a host name in its middle that may change, so the fixed wording before and
    // after it is compared separately and the name is cut out in between.
    const std::string second = text(150, 1);
    const std::string before =
        "If a domain name is used, as required for a dynamic (non-static) IP address, then a "
        "domain name lookup service address must also be specified (e.g. ";
    const std::string after = ") along with its associated password.";
    // Has to hold before the substr calls: sizes are unsigned, and a shorter text would make the
    // subtraction wrap round to a huge number. The strict comparison also leaves at least one
    // character for the name.
    ASSERT_GT(second.size(), before.size() + after.size());
    EXPECT_EQ(second.substr(0, before.size()), before);
    EXPECT_EQ(second.substr(second.size() - after.size()), after);
    const std::string host =
        second.substr(before.size(), second.size() - before.size() - after.size());
    EXPECT_NE(host.find(".example"), std::string::npos) << host;  // a reserved, neutral name
    EXPECT_EQ(text(150, 2),
              "It is necessary to configure both the controller's router and the Kestiv's router "
              "to allow 'Port Forwarding'.  The port chosen (default 50111) and the next "
              "consecutive port (default 50112) should be forwarded to Kestiv units and to the "
              "controller.");
    EXPECT_EQ(text(150, 3),
              "Consult the router manual(s) for instructions on how to carry out 'Port "
              "Forwarding'.");

    // Each pop-up holds static texts only, at 7,7 (150: four, stacked).
    const int sizes[][4] = {
        {144, 106, 33, 1}, {147, 106, 33, 1}, {148, 133, 62, 1}, {149, 133, 44, 1}};
    // A row holds the template id, the width and height of its text box, and the number of
    // controls in the template.
    for (const auto& s : sizes) {
        const res::DialogTemplate* t = res::FindTemplate(s[0]);
        ASSERT_EQ(t->controls.size(), static_cast<std::size_t>(s[3])) << s[0];
        EXPECT_EQ((Rect{t->controls[0].x, t->controls[0].y, t->controls[0].cx, t->controls[0].cy}),
                  (Rect{7, 7, s[1], s[2]}))
            << s[0];
    }
    const res::DialogTemplate* remote = res::FindTemplate(150);
    ASSERT_EQ(remote->controls.size(), 4u);
    // Top and height of the four texts. They end at 33, 78, 130 and 154, each above the start of
    // the next one, and the last within the dialog's height of 161.
    const int ys[][2] = {{7, 26}, {35, 43}, {79, 51}, {133, 21}};
    for (std::size_t i = 0; i < 4; ++i) {
        const res::ControlTemplate& c = remote->controls[i];
        EXPECT_EQ(c.kind, res::Kind::Static);
        // The left edge of 7 and the width of 146 are common to the four texts; only the vertical
        // values come from the table.
        EXPECT_EQ((Rect{c.x, c.y, c.cx, c.cy}), (Rect{7, ys[i][0], 146, ys[i][1]})) << i;
    }
}

TEST(Templates, HelpTextsFitTheirBoxes) {
    // A help text that needs more lines than its box holds would be cut off at the bottom.
    Host host;
    // These are the five templates that the wording test reads; here they are built as windows,
    // since the wrapping depends on the real font.
    for (int id : {144, 147, 148, 149, 150}) {
        Dialog popUp(id);
        ASSERT_TRUE(popUp.Create(nullptr));
        for (auto* text : popUp.GetSafeHwnd()->findChildren<detail::StaticWidget*>()) {
            // The height is asked for at the widget's actual width, so line breaks fall where they
            // do on screen. Both sides are in pixels.
            EXPECT_LE(text->TextHeight(text->width()), text->height())
                << id << ": " << text->RawText();
        }
    }
}

TEST(Templates, TheWifiDialogListsItsRowsTopToBottomLabelsLeftFieldsRight) {
    const int rows[] = {res::IDC_ENABLE_WIFI,  res::IDC_SSID,
                        res::IDC_SECURITY,     res::IDC_WIFI_PASSWORD,
                        res::IDC_PORT,         res::IDC_NETWORK,
                        res::IDC_IP_ADDRESS,   res::IDC_DNS_ADDRESS,
                        res::IDC_DNS_PASSWORD, IDOK};
    // Starts below 0 so that a first row at y 0 would pass as well.
    int lastY = -1;
    for (int id : rows) {
        const res::ControlTemplate& c = ControlOf(res::IDD_WIFI_SETUP, id);
        // Strictly greater: two rows at the same height would fail, as would a swapped pair.
        EXPECT_GT(c.y, lastY) << id;
        lastY = c.y;
    }
    const res::DialogTemplate* t = res::FindTemplate(res::IDD_WIFI_SETUP);
    // Every field has its label on its left, on the same row.
    const std::pair<int, const char*> labelled[] = {
        {res::IDC_SSID, "Wifi SSID"},
        {res::IDC_SECURITY, "Security Type"},
        {res::IDC_WIFI_PASSWORD, "Wifi Password"},
        {res::IDC_PORT, "Port Number"},
        {res::IDC_NETWORK, "Network"},
        {res::IDC_IP_ADDRESS, "IP Address"},
        {res::IDC_DNS_ADDRESS, "DNS address"},
        {res::IDC_DNS_PASSWORD, "DNS Password"},
    };
    for (const auto& [id, label] : labelled) {
        const res::ControlTemplate& field = ControlOf(res::IDD_WIFI_SETUP, id);
        const res::ControlTemplate* found = nullptr;
        for (const res::ControlTemplate& c : t->controls) {
            // The label is looked up by its wording, not by id. The loop runs on after a match, so
            // of two static texts with the same wording the later one is used.
            if (c.kind == res::Kind::Static && std::string(c.text) == label) {
                found = &c;
            }
        }
        // Stops here when no label matches, since the next two lines read through the pointer.
        ASSERT_NE(found, nullptr) << label;
        // The label has to end at or before the field's left edge; touching is allowed.
        EXPECT_LE(found->x + found->cx, field.x) << label;
        // Compares the vertical middles. The field's is taken as y + 6, half of a 12-unit line,
        // because a combo box's own cy would include its opened list. A label at y 20, 8 high, has
        // its middle at 24, and so does a field at y 18.
        EXPECT_LT(std::abs((found->y + found->cy / 2) - (field.y + 6)), 6) << label;
    }
    // The groups hold their rows; each "?" stands on its group's top edge or beside its field.
    const res::ControlTemplate* router = nullptr;
    // This group box is found by kind and caption; the remote group below is fetched by its id.
    for (const res::ControlTemplate& c : t->controls) {
        if (c.kind == res::Kind::GroupBox && std::string(c.text) == "Kestiv - Access to Router") {
            router = &c;
        }
    }
    ASSERT_NE(router, nullptr);
    const res::ControlTemplate& remote = ControlOf(res::IDD_WIFI_SETUP, res::IDC_REMOTE_GROUP);
    EXPECT_STREQ(remote.text, "Remote access to controller");
    for (int id : {res::IDC_SSID, res::IDC_SECURITY, res::IDC_WIFI_PASSWORD}) {
        // Inside works in the same dialog coordinates for both, since a group box is a sibling of
        // the controls it surrounds and not their parent.
        EXPECT_TRUE(Inside(ControlOf(res::IDD_WIFI_SETUP, id), *router)) << id;
    }
    for (int id :
         {res::IDC_IP_ADDRESS, res::IDC_DNS_ADDRESS, res::IDC_DNS_PASSWORD,
          res::IDC_IP_ADDRESS_LABEL, res::IDC_DNS_ADDRESS_LABEL, res::IDC_DNS_PASSWORD_LABEL}) {
        EXPECT_TRUE(Inside(ControlOf(res::IDD_WIFI_SETUP, id), remote)) << id;
    }
    for (const auto& [help, group] :
         {std::pair{res::IDC_HELP_ROUTER, router}, std::pair{res::IDC_HELP_REMOTE, &remote}}) {
        const res::ControlTemplate& h = ControlOf(res::IDD_WIFI_SETUP, help);
        // Together these two make the mark straddle the group's top edge. For a group at y 50, a
        // mark at y 46 that is 10 high spans 46 to 56 and passes; its top may lie at most 2 units
        // below the edge.
        EXPECT_LE(h.y, group->y + 2) << help;
        EXPECT_GE(h.y + h.cy, group->y) << help;
    }
    for (const auto& [help, field] : {std::pair{res::IDC_HELP_PORT, res::IDC_PORT},
                                      std::pair{res::IDC_HELP_NETWORK, res::IDC_NETWORK}}) {
        const res::ControlTemplate& h = ControlOf(res::IDD_WIFI_SETUP, help);
        const res::ControlTemplate& f = ControlOf(res::IDD_WIFI_SETUP, field);
        // The mark starts at or right of the field's right edge, with equal tops, so neither
        // covers the other.
        EXPECT_GE(h.x, f.x + f.cx) << help;
        EXPECT_EQ(h.y, f.y) << help;
    }
    // Masked entry, disabled DNS rows, the two save buttons.
    EXPECT_NE(ControlOf(res::IDD_WIFI_SETUP, res::IDC_WIFI_PASSWORD).style & res::Password, 0u);
    EXPECT_NE(ControlOf(res::IDD_WIFI_SETUP, res::IDC_DNS_PASSWORD).style & res::Password, 0u);
    for (int id : {res::IDC_DNS_ADDRESS, res::IDC_DNS_PASSWORD, res::IDC_DNS_ADDRESS_LABEL,
                   res::IDC_DNS_PASSWORD_LABEL}) {
        // Labels are disabled together with their fields, so that a row looks inactive as a whole.
        EXPECT_NE(ControlOf(res::IDD_WIFI_SETUP, id).style & res::Disabled, 0u) << id;
    }
    // A doubled '&' stands for one visible '&' in a button caption; a single one would mark the
    // next letter as the shortcut instead.
    EXPECT_STREQ(ControlOf(res::IDD_WIFI_SETUP, IDOK).text, "Save && Apply");
    EXPECT_NE(ControlOf(res::IDD_WIFI_SETUP, IDOK).style & res::DefaultButton, 0u);
    EXPECT_STREQ(ControlOf(res::IDD_WIFI_SETUP, res::IDC_SAVE_EXIT).text, "Save && Exit");
    EXPECT_EQ(ControlOf(res::IDD_WIFI_SETUP, res::IDC_ENABLE_WIFI).kind, res::Kind::CheckBox);
    EXPECT_NE(ControlOf(res::IDD_WIFI_SETUP, res::IDC_ENABLE_WIFI).style & res::TextLeft, 0u);
}

TEST(Templates, ControlsStayInsideTheirDialogAndApartExceptOverGroupBoxes) {
    // Runs over the whole table, so a newly added template is checked without a change here.
    for (const res::DialogTemplate& t : res::AllTemplates()) {
        std::set<int> ids;
        for (std::size_t i = 0; i < t.controls.size(); ++i) {
            const res::ControlTemplate& a = t.controls[i];
            // These bounds are in dialog units, so they hold whatever the font; pixel rounding is
            // covered by the TextsFit suite.
            EXPECT_GE(a.x, 0) << t.id << "/" << a.id;
            EXPECT_GE(a.y, 0) << t.id << "/" << a.id;
            EXPECT_LE(a.x + a.cx, t.cx) << t.id << "/" << a.id;
            // A combo box's height is that of its opened list, which may reach below.
            if (a.kind != res::Kind::ComboBox) {
                EXPECT_LE(a.y + a.cy, t.cy) << t.id << "/" << a.id;
            }
            // -1 is the id shared by controls that nobody looks up, so it may repeat. Any other id
            // has to be unique, or a lookup by id could not tell two controls apart.
            if (a.id != -1) {
                EXPECT_TRUE(ids.insert(a.id).second) << t.id << ": id " << a.id << " twice";
            }
            // Starting at i + 1 visits each pair once and never compares a control with itself.
            for (std::size_t j = i + 1; j < t.controls.size(); ++j) {
                const res::ControlTemplate& b = t.controls[j];
                // Group boxes and tab controls are meant to lie around others, and a combo box's
                // template height is that of its opened list, so a pair with one of these proves
                // nothing.
                if (a.kind == res::Kind::GroupBox || b.kind == res::Kind::GroupBox ||
                    a.kind == res::Kind::ComboBox || b.kind == res::Kind::ComboBox ||
                    a.kind == res::Kind::TabControl || b.kind == res::Kind::TabControl) {
                    continue;
                }
                EXPECT_FALSE(Overlap(a, b)) << t.id << ": " << a.text << " / " << b.text;
            }
        }
    }
}

TEST(Templates, StaticTextsShowMnemonicMarksExceptOnTheStatusLine) {
    Host host;
    // Reads what the label draws, as opposed to GetDlgItemText, which gives back the text as it
    // was set. The cast relies on both ids used here being static texts.
    auto shown = [](Window& w, int id) {
        return static_cast<QLabel*>(w.GetDlgItem(id)->GetSafeHwnd())->text().toStdString();
    };
    // A template text with a mark and a name with an '&' in the status line.
    host.SetDlgItemText(res::IDC_STATUS, "Connected to R&D lab");
    // On the status line the '&' of a name is kept. Treated as a mark it would vanish and the name
    // would read wrongly.
    EXPECT_EQ(shown(host, res::IDC_STATUS), "Connected to R&D lab");
    EXPECT_EQ(host.GetDlgItemText(res::IDC_STATUS), "Connected to R&D lab");
    Dialog wifi(res::IDD_WIFI_SETUP);
    ASSERT_TRUE(wifi.Create(nullptr));
    wifi.SetDlgItemText(res::IDC_IP_ADDRESS_LABEL, "&IP && port");
    // The single '&' is taken as a mark and not drawn, and the double one is drawn as one. The
    // line after this shows that the stored text keeps all of them.
    EXPECT_EQ(shown(wifi, res::IDC_IP_ADDRESS_LABEL), "IP & port");
    EXPECT_EQ(wifi.GetDlgItemText(res::IDC_IP_ADDRESS_LABEL), "&IP && port");
}

TEST(Templates, TheConnectionPageHasAVisibleWifiSetupButtonLeftOfConnect) {
    const res::ControlTemplate& wifi = ControlOf(res::IDD_CONNECTION, res::IDC_WIFI_SETUP);
    const res::ControlTemplate& connect = ControlOf(res::IDD_CONNECTION, res::IDC_CONNECT);
    EXPECT_EQ(wifi.kind, res::Kind::PushButton);
    // All three bits have to be clear: one set bit makes the masked value differ from 0.
    EXPECT_EQ(wifi.style & (res::Hidden | res::OwnerDraw | res::Disabled), 0u);
    EXPECT_LE(wifi.x + wifi.cx, connect.x);
    EXPECT_EQ(wifi.y, connect.y);
}

TEST(StringTable, EntriesReadAsTheSystemWordsThem) {
    const std::pair<int, const char*> cases[] = {
        {101, "&About Kestiv-USB..."},
        {103, "Disconnected"},
        {104, "Connected to "},
        {105, "Division Factor must be less than 0.5"},
        {106, "You must select an Analogue Output option (Mode Tab)"},
        {107, "You must select an Input option (Mode Tab)"},
        {108, "Readings"},
        {109, "Factors"},
        {110, "Mode"},
        {111, "Connection"},
        {112, "Are you sure that you want to reset\nthe Max.,Min. and Total Count items?"},
        {113, "Reset"},
        {114, "Max. Period should be no more than 16.5 seconds"},
        {res::IDS_PORT_UNAVAILABLE, "Port no longer available"},
        {res::IDS_INSERT_ITEM_FAILED + 2, "InsertItem 2 failed"},
        {res::IDS_CONNECTION_NOT_CREATED, "The Calibration Dialog was not created"},
        {res::IDS_WIFI_NEEDS_USB, "You must have a USB connection\nto change Wifi settings."},
        {res::IDS_WIFI_NOT_ACCEPTED, "Wifi settings have not been accepted"},
        {res::IDS_TOO_MANY_RECEIVERS, "Too many receivers"},
    };
    // The ids with an added number come from a base id plus an index, so the entry for index 2 has
    // to sit two places after its base.
    for (const auto& [id, text] : cases) {
        EXPECT_EQ(res::LoadString(id), text) << id;
    }
    // An id without an entry gives an empty string, not an error.
    EXPECT_EQ(res::LoadString(99999), "");
}

// ---- every text fits its control, in English and in Italian ----

// The room a text needs in its control, and the room it has; a need of 0 is never checked.
struct Room {
    int need = 0;
    int has = 0;
};

// The text on one line for one-line controls, its wrapped height for a text of several lines:
// a push button's text inside its frame, a check box's or radio button's beside its indicator, a
// group box's title between its frame's corners.
Room RoomOf(const QWidget* w, const detail::ControlSite& site, BaseUnits units) {
    const res::ControlTemplate& c = site.Template();
    const QFontMetrics metrics(w->font());
    const QStyle* style = w->style();
    // Measures as a button draws it: with TextShowMnemonic a single '&' takes no room and a double
    // one counts as one character.
    const auto textWidth = [&](const QString& text) {
        return metrics.size(Qt::TextShowMnemonic, text).width();
    };
    switch (c.kind) {
        case res::Kind::Static: {
            const auto* label = static_cast<const detail::StaticWidget*>(w);
            // Decides between one line and several by the template's height in pixels. With 21 for
            // both the base unit and the line height, cy 15 gives 39 and is one line, while cy 16
            // gives 42 and is wrapped text.
            if (c.cy * units.y / 8 >= 2 * metrics.height()) {
                // Wrapped text is compared by height and the other cases by width; need and has
                // are both in pixels within one result.
                return {label->TextHeight(w->width()), w->height()};
            }
            return {metrics.horizontalAdvance(label->text()), w->width()};
        }
        case res::Kind::PushButton:
            // An owner-drawn button is not painted by the style, so its text says nothing about
            // the room it takes. The empty result compares 0 with 0 and passes.
            if (site.Has(res::OwnerDraw)) {
                return {};
            }
            // The frame counts twice, once for the left side and once for the right.
            return {textWidth(static_cast<const QAbstractButton*>(w)->text()) +
                        2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w),
                    w->width()};
        case res::Kind::CheckBox:
            return {style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                        style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w) +
                        textWidth(static_cast<const QAbstractButton*>(w)->text()),
                    w->width()};
        case res::Kind::RadioButton:
            // Radio buttons have metrics of their own in Qt, which a style may set differently
            // from those of a check box.
            return {style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
                        style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w) +
                        textWidth(static_cast<const QAbstractButton*>(w)->text()),
                    w->width()};
        case res::Kind::GroupBox:
            // Two line heights, one per side, are the allowance for the frame's corners; this is
            // an estimate that grows with the font, not a style metric.
            return {textWidth(static_cast<const QGroupBox*>(w)->title()) + 2 * metrics.height(),
                    w->width()};
        default:
            return {};
    }
}

bool Apart(const QRect& a, const QRect& b) {
    // QRect covers whole pixels, so neighbours do not intersect: one at x 0 with width 10 covers 0
    // to 9, and the next may start at 10.
    return !a.intersects(b);
}

// Runs its tests once per language. The choice is made before the test body builds a window,
// because texts are fetched while windows are created.
class TextsFit : public ::testing::TestWithParam<res::Language> {
protected:
    // A language that cannot be set is a fatal failure, and GoogleTest then skips the test body
    // instead of checking the wrong texts.
    void SetUp() override { ASSERT_TRUE(res::SetLanguage(GetParam())); }
    // Other tests compare English texts, so the setting must not outlive this one. TearDown also
    // runs after a failed test.
    void TearDown() override { res::SetLanguage(res::Language::English); }
};

TEST_P(TextsFit, EveryTemplatesTextsFitTheirControlsInTheOneLayout) {
    const bool english = GetParam() == res::Language::English;
    Host host;
    for (const res::DialogTemplate& t : res::AllTemplates()) {
        SCOPED_TRACE("template " + std::to_string(t.id));
        // Pages carry the child style and need a parent window; the other templates are created
        // without one.
        const bool child = (t.style & res::Child) != 0;
        Dialog d(t.id);
        ASSERT_TRUE(d.Create(child ? &host : nullptr));
        QWidget* dialog = d.GetSafeHwnd();
        // Taken from the built dialog's font rather than from the template's font name, so the
        // expected pixels follow the font really in use.
        const BaseUnits units = DialogBaseUnits(dialog->font());
        const Rect client = MapDialogRect(Rect{0, 0, t.cx, t.cy}, units);
        // A page has to keep its exact size in either language, since it sits inside the host; a
        // top-level dialog may grow with its caption.
        if (english || child) {
            EXPECT_EQ(dialog->size(), QSize(client.Width(), client.Height()));
        } else {
            // Only wider, for a translated caption that needs it, and never for the pop-ups.
            EXPECT_EQ(dialog->height(), client.Height());
            EXPECT_GE(dialog->width(), client.Width());
            // Without a title bar there is no caption to make room for, so the pop-ups are left
            // out.
            if ((t.style & res::Caption) != 0) {
                EXPECT_GE(dialog->width(), TitleBarWidth(dialog->windowTitle()))
                    << dialog->windowTitle().toStdString();
            }
        }
        std::vector<std::pair<const detail::ControlSite*, QRect>> placed;
        // Direct children only: composite controls have inner widgets of their own, such as a
        // combo box's edit line, which no template describes.
        for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const detail::ControlSite* site = detail::ControlSite::Of(w);
            // Widgets without a site do not come from the template and are passed over; the count
            // further down makes sure that no template control is lost this way.
            if (site == nullptr) {
                continue;
            }
            const res::ControlTemplate& c = site->Template();
            const std::string text = detail::GetWidgetText(w);
            SCOPED_TRACE("control " + std::to_string(c.id) + " \"" + text + "\"");
            const Room room = RoomOf(w, *site, units);
            EXPECT_LE(room.need, room.has);
            if (english) {
                // The English layout is the template's, to the pixel.
                const Rect r = MapDialogRect(Rect{c.x, c.y, c.x + c.cx, c.y + c.cy}, units);
                // Left, top and width are compared but not the height, since a combo box's
                // template height is not the height of its closed widget.
                EXPECT_EQ(w->x(), r.left);
                EXPECT_EQ(w->y(), r.top);
                EXPECT_EQ(w->width(), r.Width());
                EXPECT_STREQ(text.c_str(), c.text);
            }
            // Checked in both languages against the dialog's actual size, which may be wider than
            // the template says. Here a combo box counts with its closed height.
            EXPECT_TRUE(QRect(QPoint(0, 0), dialog->size()).contains(w->geometry()));
            placed.emplace_back(site, w->geometry());
        }
        // Every template control has to have been placed; otherwise the pair check below could
        // pass simply because a control is missing.
        ASSERT_EQ(placed.size(), t.controls.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            for (std::size_t j = i + 1; j < placed.size(); ++j) {
                const auto overlaps = [](const detail::ControlSite* s) {
                    return s->Kind() == res::Kind::GroupBox || s->Kind() == res::Kind::ComboBox ||
                           s->Kind() == res::Kind::TabControl;
                };
                if (overlaps(placed[i].first) || overlaps(placed[j].first)) {
                    continue;
                }
                // Compares the pixel rectangles of the built widgets, so it also covers a
                // translated layout that differs from the template's.
                EXPECT_TRUE(Apart(placed[i].second, placed[j].second))
                    << placed[i].first->Id() << " / " << placed[j].first->Id();
            }
        }
    }
    // The tab header shows the four page names whole.
    auto* tabs = host.GetDlgItem<TabCtrl>(res::IDC_TAB);
    // The four page names have consecutive string ids, so i serves both as the tab's position and
    // as the offset from the first id.
    for (int i = 0; i < 4; ++i) {
        tabs->InsertItem(i, res::LoadString(res::IDS_TAB_READINGS + i));
    }
    const QTabBar* bar = tabs->GetSafeHwnd()->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    // The size hint is the width the bar wants for its tabs. If it were larger than the control,
    // Qt would shorten the names or add scroll buttons.
    EXPECT_LE(bar->sizeHint().width(), tabs->GetSafeHwnd()->width());
}

INSTANTIATE_TEST_SUITE_P(Languages, TextsFit,
                         ::testing::Values(res::Language::English, res::Language::Italian),
                         [](const ::testing::TestParamInfo<res::Language>& param) {
                             // These names become part of the test names, which GoogleTest
                             // requires to be unique. Anything but English is called Italian here,
                             // so a third language needs a name of its own.
                             return param.param == res::Language::English ? "English" : "Italian";
                         });

}  // namespace
