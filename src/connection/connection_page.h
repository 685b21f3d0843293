#pragma once

#include <QPointer>

#include <string>

#include "link/discovery.h"
#include "texts/resource.h"
#include "ui/controls.h"
#include "ui/dialog.h"

// Makes entry nEntry of g_instruments the current instrument: opens its port, or selects its
// network slot. An entry that does not exist, or a port that does not open, changes nothing.
void ConnectInstrument(int nEntry);

// How entry is reached, as the operator reads it: "USB, COM3" or "Wi-Fi, 192.168.1.20".
struct InstrumentEntry;
std::string TransportText(const InstrumentEntry& entry);
// The list item's data role that holds how its instrument is reached (Qt::UserRole + 1); the
// list shows it beside the name.
inline constexpr int kListTransportRole = 0x0100 + 1;
// The current instrument's, as the status line shows it; empty once it was forgotten.
std::string CurrentTransport();
void ForgetCurrentTransport();

// Position in g_instruments of the instrument whose name record has exactly this serial number
// (as the record stores it), or -1.
int FindInstrumentBySerial(const std::string& serial);

// The friendly name and the serial number of name record `index`; empty when there is none.
std::string RecordName(int index);
std::string RecordSerial(int index);

// The Connection page: the list of instruments to choose from, their friendly names, and the
// link object, which it creates when it is first shown.
class QLabel;

class CConnection : public ui::Dialog {
public:
    // Writes of a new serial number that go unacknowledged before the operator is told.
    static constexpr int kSerialWriteAttempts = 5;

    CConnection();

    // Rediscovers the instruments and refills the list; returns the number of items put in.
    int RebuildList(Rebuild what = Rebuild::kEverything);
    // With no instrument listed, the page says how to get one (USB, the port's group, Wi-Fi).
    void UpdateHint();

    int m_nSelection = -1;  // position in the drop-down list, -1 when none
    std::string m_strCommand;
    ui::ComboBox m_comboInstruments;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void OnShowWindow(bool bShow, ui::UINT nStatus);
    void OnTimer(ui::UINT_PTR nIDEvent);
    ui::LRESULT OnPagePoll(ui::WPARAM wParam, ui::LPARAM lParam);
    ui::LRESULT OnInstrumentsChanged(ui::WPARAM wParam, ui::LPARAM lParam);
    void OnDropDown();
    void OnSelChange();
    void OnCloseUp();
    void ReconnectUnlessChosen();
    void OnConnect();
    void OnHelp();
    void OnSerialNumber();
    void OnWifiSetup();

    // Shows the page: creates the link on the first showing.
    void CreateLink();
    // Takes the friendly name typed for the selected instrument and makes it current.
    void NameAndConnect();
    // Writes serial into the current instrument; false when it never acknowledged.
    bool WriteSerialNumber(const std::string& serial);
    void StartPoll();

    void AddHint();

    QPointer<QLabel> m_hint;
    bool m_bRebuilding = false;
    // What the list's next opening asks again: a network change opens it without asking USB
    // ports.
    Rebuild m_dropDownRebuild = Rebuild::kEverything;
    bool m_bChosen = false;  // the operator picked an item since the list last opened
};
