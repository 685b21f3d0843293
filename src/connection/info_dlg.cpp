#include "connection/info_dlg.h"

#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace {

// A box without a default button hears nothing from Enter in the window layer; a pop-up must
// close on it all the same.
class EnterCloses : public QObject {
public:
    EnterCloses(CInfo* info, QWidget* widget) : QObject(widget), m_info(info) {}

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_info->EndDialog(ui::IDOK);
                return true;
            }
        }
        return false;
    }

private:
    CInfo* m_info;
};

}  // namespace

CInfo::CInfo(int nIDTemplate, ui::Window* pParent) : ui::Dialog(nIDTemplate, pParent) {
    Map(this).LButtonDown(&CInfo::OnLButtonDown);
}

void CInfo::Show(int nIDTemplate) {
    CInfo info(nIDTemplate);
    info.DoModal();
}

bool CInfo::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (QWidget* w = GetSafeHwnd()) {
        w->installEventFilter(new EnterCloses(this, w));
        w->setFocusPolicy(Qt::StrongFocus);
        w->setFocus(Qt::OtherFocusReason);
    }
    return false;
}

void CInfo::OnLButtonDown(ui::UINT /*nFlags*/, ui::Point /*point*/) {
    EndDialog(ui::IDOK);
}
