#include "platform/gui/application.h"

#include "platform/gui/dispatch.h"
#include "platform/gui/peer.h"
#include "platform/rtl/process.h"

namespace {
TApplication TheApplication;
}

TApplication* Application = &TheApplication;

TApplication::TApplication() : TComponent(nullptr), FTitle(ExecutableBaseName()) { TCustomForm::SetObserver(this); }

TApplication::~TApplication() {
  // Normally Finalize has run before the program's end. If the toolkit is still
  // up, the forms' native objects cannot be destroyed this late, when the
  // toolkit's own statics may be gone: they are left to the process's end.
  if (Backend::Initialized())
    AbandonComponents();
  else
    DestroyComponents();
  TCustomForm::SetObserver(nullptr);
  Application = nullptr;
}

bool DispatchStopped() noexcept { return !Application || Application->Terminated(); }

void DispatchFailed(std::exception_ptr Error) noexcept {
  if (Application) Application->HandleException(std::move(Error));
}

void TApplication::Initialize() {
  if (Backend::Initialized()) return;
  Backend::Initialize();
}

void TApplication::Run() {
  if (FMainForm && !FTerminated) FMainForm->Show();
  if (!FTerminated) Backend::RunLoop();
}

void TApplication::Terminate() {
  FTerminated = true;
  if (Backend::Initialized()) Backend::Quit();
}

void TApplication::ShowException(const Exception& E) { Backend::ShowErrorBox(FTitle, E.Message); }

void TApplication::HandleException(std::exception_ptr Error) noexcept {
  try {
    try {
      std::rethrow_exception(Error);
    } catch (const EAbort&) {
    } catch (const Exception& E) {
      ShowException(E);
    } catch (const std::exception& E) {
      ShowException(Exception(UnicodeString::FromUtf8(E.what())));
    } catch (...) {
      ShowException(Exception(u""));
    }
  } catch (...) {
    // Showing failed too (out of memory, say): nothing more can be done here.
  }
}

void TApplication::Finalize() {
  DestroyComponents();
  if (Backend::Initialized()) Backend::Finalize();
}

void TApplication::FormClosed(TCustomForm& Form) {
  if (&Form == FMainForm) Terminate();
}

void TApplication::FormDestroyed(TCustomForm& Form) {
  if (&Form == FMainForm) FMainForm = nullptr;
}
