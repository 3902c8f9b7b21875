#include "app/main_app.h"

#include <QCoreApplication>

#include "app/socket_startup.h"
#include "platform/message_box.h"
#include "ui/main_dlg.h"
#include "ui/resource.h"
#include "ui/resources.h"

CMainApp::CMainApp(AppUpgrade& upgrade, DeviceSearch& search)
    : upgrade_(upgrade), search_(search) {}

bool CMainApp::SocketInit() { return sockets_available(); }

bool CMainApp::InitInstance() {
  App::InitInstance();
  QCoreApplication::setApplicationVersion(QString::fromLatin1(KETRA_VERSION));

  if (!SocketInit()) {
    platform::message_box(LoadString(IDP_SOCKETS_INIT_FAILED).toUtf8().constData());
    return false;
  }

  SetRegistryKey(QString::fromUtf8(REGISTRY_KEY));

  CMainDlg dlg(upgrade_, search_);
  m_pMainWnd = &dlg;
  dlg.DoModal();
  // The dialog has let go of both services; their threads end here, before the
  // dialog itself goes away.
  search_.stop();
  upgrade_.stop();
  m_pMainWnd = nullptr;
  return false;
}
