#pragma once

#include <cstring>
#include <exception>
#include <new>
#include <span>

#include "platform/gui/application_link.h"
#include "platform/gui/component.h"
#include "platform/gui/form.h"
#include "platform/rtl/exception.h"

// The application object: owns the forms, runs the message loop on the thread
// that calls Run, and is the one place where an exception that escapes an
// event handler is handled. It is the core's link to the application
// (application_link.h), registered for as long as it exists: once it has gone,
// the link registered before it answers again.
class TApplication : public TComponent, private TApplicationLink {
public:
  TApplication();
  ~TApplication() override;

  // Prepares the toolkit. Raises Exception when there is no display.
  void Initialize();
  // Read when a form's window is made. True: the main form carries the program's
  // taskbar button itself, with no owner window; false: a hidden application
  // window carries it and owns the forms (Win32). On Qt every top-level window
  // has a button of its own either way.
  bool MainFormOnTaskBar = false;
  // Gives every window the program's icon, as PNG files of each size, smallest
  // first; call it after Initialize. On Win32 the executable's icon group is the
  // windows' icon, and this changes nothing.
  void SetIcon(std::span<const TIconPng> Pngs);

  // Creates a form of class T owned by the application and stores it in
  // *Reference: the memory is zero-filled and stored there before the
  // constructor runs; if construction fails, *Reference is null again and the
  // exception passes on. The first form created becomes the main form.
  template <class T>
  void CreateForm(T** Reference);

  // Shows the main form and runs the message loop until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }

  // Shows E's message in a modal error box, captioned with the title.
  void ShowException(const Exception& E);
  // Handles an exception that escaped an event handler: EAbort silently, an
  // Exception with ShowException, anything else as an Exception too.
  void HandleException(const std::exception_ptr& Error) noexcept;

  TCustomForm* MainForm() const noexcept override { return FMainForm; }
  // The executable's name without extension: the error box's caption.
  const UnicodeString& Title() const { return FTitle; }

  // Destroys the forms, then the toolkit. The entry function calls it before it
  // returns; a toolkit must not outlive the program's main function.
  void Finalize();

private:
  // The tests' reset between applications' lives (application_testing.h).
  friend class TApplicationTesting;

  // As the core's link: events stop once the application terminates, and their
  // exceptions go to HandleException; closing the main form ends the
  // application; a form that goes is forgotten.
  bool Stopped() const noexcept override { return FTerminated; }
  void Failed(const std::exception_ptr& Error) noexcept override { HandleException(Error); }
  TFormWindowRole WindowRole(const TCustomForm& Form) const override;
  void FormClosed(TCustomForm& Form) override;
  void FormDestroyed(TCustomForm& Form) override;

  TCustomForm* FMainForm = nullptr;
  UnicodeString FTitle;
  bool FTerminated = false;
  // Last, so that it goes first: no event or form reaches the application
  // while its members go.
  TApplicationLinkRegistration FLinkRegistration{*this};
};

// The application object; it exists before the program's entry function runs.
extern TApplication* Application;

template <class T>
void TApplication::CreateForm(T** Reference) {
  void* Memory = ::operator new(sizeof(T));
  std::memset(Memory, 0, sizeof(T));
  *Reference = static_cast<T*>(Memory);
  T* Form;
  try {
    Form = new (Memory) T(this);
  } catch (...) {
    *Reference = nullptr;
    ::operator delete(Memory);
    throw;
  }
  if (!FMainForm) FMainForm = Form;
}
