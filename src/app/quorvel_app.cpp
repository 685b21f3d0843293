#include "app/quorvel_app.h"

#include "app/quorvel_dlg.h"
#include "app/signal_bridge.h"
#include "ui/messages.h"

int CQuorvelApp::Run() {
    // SIGINT and SIGTERM end the utility as End does: signed off, listener stopped.
    const SignalBridge bridge(&CQuorvelApp::RequestEnd);
    InitInstance();
    return 0;
}

void CQuorvelApp::RequestEnd() {
    if (g_pMainDlg != nullptr) {
        g_pMainDlg->EndWithoutAsking();
    }
}

bool CQuorvelApp::InitInstance() {
    CQuorvelDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return false;
}
