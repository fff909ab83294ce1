#pragma once

#include <span>

#include "platform/gui/application.h"

// The program's start: initializes the application, gives it the program's icon
// (Icon: PNG files of each size, smallest first; none where the executable
// carries its icon itself, on Windows), creates the main form of class TMainForm
// into MainForm and runs the message loop until the form closes.
// A failure during start-up is shown in a box (one without text when it is not
// an Exception). Returns the exit status: 0 after a normal end, 1 after a failure.
template <class TMainForm>
int StartUp(TMainForm*& MainForm, std::span<const TIconPng> Icon = {}) {
  try {
    Application->Initialize();
    Application->SetIcon(Icon);
    Application->MainFormOnTaskBar = true;
    Application->CreateForm<TMainForm>(&MainForm);
    Application->Run();
  } catch (const Exception& E) {
    Application->ShowException(E);
    return 1;
  } catch (...) {
    // Nothing is known of what was thrown; an Exception without text stands for it.
    Application->ShowException(Exception(u""));
    return 1;
  }
  return 0;
}
