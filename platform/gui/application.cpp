#include "platform/gui/application.h"

#include "platform/gui/error_message.h"
#include "platform/gui/peer.h"
#include "platform/rtl/process.h"

namespace {
TApplication TheApplication;
}

TApplication* Application = &TheApplication;

TApplication::TApplication() : TComponent(nullptr), FTitle(ExecutableBaseName()) {}

TApplication::~TApplication() {
  // Normally Finalize has run before the program's end. If the toolkit is still
  // up, the forms' native objects cannot be destroyed this late, when the
  // toolkit's own statics may be gone: they are left to the process's end.
  if (Backend::Initialized())
    AbandonComponents();
  else
    DestroyComponents();
  // The link registration goes with the members: the link this one replaced
  // comes back.
  if (Application == this) Application = nullptr;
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

void TApplication::SetIcon(std::span<const TIconPng> Pngs) { Backend::SetIcon(Pngs); }

void TApplication::ShowException(const Exception& E) { ShowErrorMessage(FTitle, E.Message); }

void TApplication::HandleException(const std::exception_ptr& Error) noexcept { ShowHandlerException(FTitle, Error); }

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

TFormWindowRole TApplication::WindowRole(const TCustomForm& Form) const {
  TFormWindowRole Role;
  Role.MainForm = &Form == FMainForm;
  Role.MainFormOnTaskBar = MainFormOnTaskBar;
  Role.Title = FTitle;
  return Role;
}
