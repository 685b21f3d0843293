#pragma once

#include <string>

#include "ui/dialog.h"

// The serial-number dialog: one field the operator types the instrument's new serial number into.
// OK takes the field into m_strSerial and returns IDOK; Esc and the close box return IDCANCEL.
class CSerialNumber : public ui::Dialog {
public:
    explicit CSerialNumber(ui::Window* pParent = nullptr);

    std::string m_strSerial;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    bool OnInitDialog() override;
};
