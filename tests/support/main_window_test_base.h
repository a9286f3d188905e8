#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "main_window/main_window.h"
#include "qt/qt_services.h"
#include "services/main_window_definition.h"
#include "support/qt_test_support.h"
#include "support/temp_dir.h"
#include "widgets/defined_window.h"

// The real main window on the Qt services, in a temporary run directory with the update check
// switched off and every message box answered. Qt tests derive from it and call OpenMainWindow
// from init() and CloseMainWindow from cleanup().
class MainWindowTestBase : public QObject {
protected:
    bool OpenMainWindow() {
        m_dir = std::make_unique<TempDir>();
        m_dir->Write("pz1.ini", "gx=0|");  // no update check
        m_services = std::make_unique<QtServices>(m_dir->path().string());
        m_services->Define(MainWindowDefinition("http://chat.test/"),
                           MainWindowHandlers(*m_services));
        m_lastWindowGone = false;
        m_services->SetLastWindowGone([this] { m_lastWindowGone = true; });
        m_closer = new MessageBoxCloser(this);
        return m_services->LoadWindow(Window::MainWindow);
    }

    void CloseMainWindow() {
        delete m_closer;
        m_closer = nullptr;
        m_services.reset();
        m_dir.reset();
    }

    DefinedWindow* Main() { return m_services->WindowWidget(Window::MainWindow); }
    template <typename T>
    T* Widget(const char* name) {
        return Main()->findChild<T*>(QString::fromUtf8(name));
    }

    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<QtServices> m_services;
    MessageBoxCloser* m_closer = nullptr;
    bool m_lastWindowGone = false;
};
