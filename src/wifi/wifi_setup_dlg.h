#pragma once

#include <QString>

#include <array>
#include <string>

#include "link/instrument_link.h"
#include "ui/controls.h"
#include "ui/dialog.h"

// The Wi-Fi setup dialog (template 142): edits WifiSettings.txt, updates the link, and with
// "Save && Apply" sends the settings to the instrument as the commands 0xC0 to 0xC6.
//
// The dialog works without a link object too (the link is not created while the settings file
// is damaged, and this dialog is how the operator repairs it): the file is written, and nothing
// can be sent.
class CWifiSetup : public ui::Dialog {
public:
    explicit CWifiSetup(ui::Window* pParent = nullptr);
    ~CWifiSetup() override;

    // Items of the two combo boxes, in list order: the flags d2 and d3 are these positions.
    enum Security { kNoSecurity = 0, kWpa = 1, kWep = 2 };
    enum Network { kLan = 0, kInternet = 1 };

    // The four address bytes (network order) or the host name, as last settled.
    std::string m_remoteAddr;
    std::string m_strSsid;
    std::string m_strWifiPassword;
    ui::ComboBox m_comboSecurity;
    ui::Button m_checkEnableWifi;
    ui::ComboBox m_comboNetwork;
    std::string m_strIpAddress;
    std::string m_strPort;
    ui::Edit m_editSsid;
    ui::Edit m_editWifiPassword;
    ui::Edit m_editPort;
    ui::Edit m_editIpAddress;
    ui::Edit m_editDnsService;
    std::string m_strDnsPassword;
    ui::Edit m_editDnsPassword;
    ui::Static m_labelDnsAddress;
    ui::Static m_labelDnsPassword;
    ui::Static m_labelIpAddress;
    ui::Static m_groupRemote;
    ui::Button m_btnHelpRemote;
    // The flags d1-d4 of the settings file.
    int m_nWifiEnabled = 1;
    int m_nSecurity = kWpa;
    int m_nNetwork = kLan;
    int m_nRemoteIsName = 0;
    std::string m_strDnsService;

    // Stores the fields in WifiSettings.txt and, once the file is written, in the link. Returns
    // false after telling the operator when the file could not be written or, with Wi-Fi ticked,
    // the port cannot make a pair with the next one; then the previous file and the link stay as
    // they were.
    bool SaveSettings();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    bool OnInitDialog() override;

private:
    void OnSaveApply();
    void OnSaveExit();
    void OnEnableWifi();
    void OnSecurityChange();
    void OnNetworkChange();
    void OnAddressKillFocus();
    void OnSecurityEdited();
    void OnNetworkEdited();

    void LoadSettings();
    void FollowJoin(const QString& instrument,
                    const std::array<unsigned, kSlotCount>& acceptedBefore);
    // Whether the address that 0xC3 would carry can travel in that frame; tells the operator
    // when it cannot.
    bool RemoteAddressCanTravel();
    // The texts that go to the instrument as wifi::ProvisioningProblem wants them; else a
    // message and false.
    bool TextsCanTravel();
    void EnableRemoteAccess(bool enable);
    void EnableDnsFields(bool enable);
};
