#pragma once

// The window layer in one include. A page or dialog reads like the steps it implements:
//
//   #include "ui/ui.h"
//   using namespace ui;
//
//   class CReadings : public Dialog {
//   public:
//       CReadings() : Dialog(res::IDD_READINGS) {          // template 129, no parent yet
//           Map(this)                                       // the message map
//               .Clicked(res::IDC_RESET, &CReadings::OnReset)
//               .Message(WM_PAGE_POLL, &CReadings::OnPagePoll)      // LRESULT (WPARAM, LPARAM)
//               .ShowWindow(&CReadings::OnShowWindow)               // void (bool, UINT)
//               .Timer(&CReadings::OnTimer)                         // void (UINT_PTR)
//               .VScroll(&CReadings::OnVScroll)                     // void (UINT, UINT, Control*)
//               .CommandRange(res::IDC_RATE, res::IDC_TOTAL, EN_SETFOCUS,
//                             &CReadings::OnSetFocusReading);       // void (UINT id)
//       }
//   protected:
//       void DoDataExchange(DataExchange& dx) override {
//           dx.Control(res::IDC_SENSITIVITY, m_sliderSensitivity);  // SliderCtrl member
//           dx.Text(res::IDC_RATE, m_strRate);                      // std::string member
//       }
//       bool OnInitDialog() override {
//           Dialog::OnInitDialog();               // UpdateData(false)
//           m_sliderSensitivity.SetRange(0, 63);
//           m_sliderSensitivity.SetTicFreq(8);
//           return true;
//       }
//       void OnOK() override {}                   // Enter and Esc never close a page
//       void OnCancel() override {}
//       void OnShowWindow(bool bShow, UINT) {
//           if (bShow) { SetTimer(IDT_POLL, 250); PostMessage(WM_PAGE_POLL); }
//           else KillTimer(IDT_POLL);
//       }
//       void OnReset() {
//           if (MessageBox(res::LoadString(112), res::LoadString(113),
//                          MB_ICONQUESTION | MB_YESNO) == IDNO) return;
//           ...
//       }
//   };
//
// Creating and showing: page.Create(&mainDialog) builds it hidden inside its parent;
// page.ShowWindow(true/false) shows or hides it and runs its WM_SHOWWINDOW handler at once.
// A dialog box: CSerialNumber dlg; dlg.m_strSerial = ...; if (dlg.DoModal() == IDOK) ...
// A handler ends a modal dialog with EndDialog(result). Controls by id: GetDlgItem(id),
// GetDlgItem<ComboBox>(id), Get/SetDlgItemText, CheckRadioButton, GetCheckedRadioButton,
// EnableWindow. Messages: SendMessage (at once) and PostMessage (queued, any thread).
// Waits that must keep the window alive: PumpWaitingMessages() or PumpMessages(maxMs).
//
// Tests: MessageBoxRecorder (message_box.h) answers and records every box; SetModalHook
// (dialog.h) works a modal dialog once it is up. GUI tests run with QT_QPA_PLATFORM=offscreen.
#include "res/icons.h"
#include "texts/resource.h"
#include "texts/string_table.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/pump.h"
#include "ui/window.h"
