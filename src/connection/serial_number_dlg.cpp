#include "connection/serial_number_dlg.h"

#include "texts/resource.h"
#include "ui/controls.h"

CSerialNumber::CSerialNumber(ui::Window* pParent) : ui::Dialog(res::IDD_SERIAL_NUMBER, pParent) {}

void CSerialNumber::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(res::IDC_SERIAL, m_strSerial);
}

bool CSerialNumber::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // The focus goes to OK, the template's first control, so Enter accepts the number as shown.
    if (ui::Control* ok = GetDlgItem(ui::IDOK)) {
        ok->SetFocus();
    }
    return false;
}
