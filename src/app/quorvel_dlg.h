#pragma once

#include <QDateTime>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

#include "app/tab_host.h"
#include "link/device_db.h"
#include "platform/hotplug.h"
#include "ui/dialog.h"

namespace live {
class LiveControls;
}

// The main window: the tab host with the four pages, the status line and End. It reacts to USB
// instruments that come and go, and to network instruments that the Readings page reports.
class CQuorvelDlg : public ui::Dialog {
public:
    CQuorvelDlg();
    ~CQuorvelDlg() override;

    // Returns every display to the disconnected state.
    void ShowDisconnected();
    // Empties what the pages show of an instrument: readings, factors, mode, slider.
    void ClearInstrumentDisplays();
    // Tells the operator something in passing, for a few seconds, without a box to answer.
    void ShowNotice(const QString& text);
    static constexpr int kNoticeMs = 6000;

    // The name table (DevicesDB.str), registered as g_pDeviceTable while this window lives.
    void LoadDevicesDB() { m_deviceTable.LoadDevicesDB(); }
    void SaveDevicesDB() { m_deviceTable.SaveDevicesDB(); }
    DeviceTable m_deviceTable;

    CMyTabControl m_tabHost;
    std::string m_strStatus;  // static 1001

    // The Live view's button, indicator, view and recorder (null before the window initialised).
    live::LiveControls* Live() const;

    // Whether shut-down has run (the window then reacts to nothing more).
    bool HasEnded() const { return m_bEnded; }
    // Whether End was asked for; it may wait for a handler that waits in a message pump.
    bool EndRequested() const { return m_bEndRequested || m_bEnding || m_bEnded; }
    // End for a termination signal: nobody is there to answer a question about unwritten values.
    void EndWithoutAsking();
    // What the Factors and Mode pages hold typed but not yet written, for the operator.
    QStringList UnwrittenEdits();

    // The current instrument as the operator knows it: its serial number, to tell a new link of
    // the same instrument from a switch, its name and how it is reached ("" when none).
    struct Current {
        std::string serial;
        std::string name;
        std::string transport;
        bool operator==(const Current&) const = default;
        bool IsNone() const { return serial.empty(); }
        std::string Shown() const { return name + " (" + transport + ")"; }
    };
    static Current CurrentInstrument();
    // After instruments came or went: tells the operator when the current one was lost or
    // replaced, and lets the page on screen read the instrument that is now current.
    void AfterInstrumentsChanged(const Current& before, int pageBefore);
    // The notice for a current instrument that changed by itself; none when it did not.
    void TellChange(const Current& before, const Current& after);

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { OnEnd(); }

    // Starts the hot-plug notifications; false when no mechanism could be set up.
    virtual bool RegisterDeviceNotification();

    void OnEnd();
    void OnSysCommand(ui::UINT nID, ui::LPARAM lParam);
    ui::LRESULT OnDeviceChange(ui::WPARAM wParam, ui::LPARAM lParam);
    ui::LRESULT OnInstrumentsChanged(ui::WPARAM wParam, ui::LPARAM lParam);

private:
    // Keeps the status line honest while the readings are stale.
    void ShowStale(bool stale, const QDateTime& since);
    // Ctrl+Tab and its kin: the next or previous tab, as a click on it would choose.
    void AddTabKeys();
    void StepTab(int step);
    // The window may grow: the status line, End and the buttons beside it keep to the top
    // right, the tab control and its pages take the room.
    void MakeResizable();
    void LayOut();
    void AddNotice();

    // Steps 2-4 of an arrival, shared by USB arrivals and new network instruments.
    void TakeArrivedInstruments();
    // Sends ID_PAGE_LOAD to the Factors or Mode page when it is the one shown.
    void ReloadShownValuePage();
    ui::LRESULT HandleDeviceChange(ui::WPARAM wParam);
    ui::LRESULT HandleInstrumentsChanged(ui::WPARAM wParam);
    // Puts message off until no handler waits below this one; true when it did.
    bool DeferWhileHandlersWait(ui::UINT message, ui::WPARAM wParam);
    // Closes the modal box in front of this window as Esc would, unless it was closed before;
    // true when it closed one.
    bool CloseModalBox();
    // The small buttons left of End: the recording indicator, Live view, Configuration, and
    // About when it has a text.
    void AddToolRow(bool withAbout);
    // Tells the windows below whether End was asked for (ui/end_request.h), while this is the
    // main window.
    void PublishEndRequested();
    // Stops the listener, if one runs, and destroys the link; the one way the link goes.
    void DestroyLink();
    // Before End: asks what becomes of unwritten values (write, discard, stay); false to stay.
    bool SettleUnwrittenEdits();

    quorvel::HotplugMonitor m_hDevNotify;
    bool m_bEndRequested = false;
    bool m_bEndDeferred = false;
    bool m_bEndWithoutAsking = false;
    bool m_bAsking = false;
    bool m_bAskDeferred = false;
    bool m_bEnding = false;
    bool m_bEnded = false;
    std::vector<QPointer<QWidget>> m_closedBoxes;
    bool m_bReloaded = false;      // a value page was read during the handler that runs
    std::string m_strLiveStatus;   // the status line before the readings went stale
    std::string m_strStaleStatus;  // what it says while they are stale
    QPointer<QWidget> m_notice;
    QPointer<QWidget> m_toolRow;
    // Geometry at the template's size, of what moves or grows with the window.
    QSize m_baseSize;
    QRect m_baseStatus, m_baseEnd, m_baseToolRow, m_baseTab, m_basePage;
    QPointer<live::LiveControls> m_live;
};

// The one main window; null before it initialised and after it is destroyed.
extern CQuorvelDlg* g_pMainDlg;
