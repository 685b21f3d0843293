#pragma once

class CQuorvelDlg;

// The application object: shows the main window modally; the utility ends when it closes.
class CQuorvelApp {
public:
    // Runs the utility; returns the process's exit code.
    int Run();

    // Constructs the main window, runs it modally and destroys it. Returns false: there is no
    // message loop of the application's own.
    bool InitInstance();

    // What SIGINT and SIGTERM do: click End on the main window, from the event loop.
    static void RequestEnd();

    CQuorvelDlg* m_pMainWnd = nullptr;
};
