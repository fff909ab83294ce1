#include "platform/gui/application_link.h"

#include <utility>

#include "platform/gui/error_message.h"
#include "platform/rtl/process.h"

namespace {

// Without an application: every event runs, and a failure is shown under the
// executable's name, as the application would show it. There is no main form,
// and a form's window has the default role.
class TDefaultLink final : public TApplicationLink {
public:
  bool Stopped() const noexcept override { return false; }
  void Failed(const std::exception_ptr& Error) noexcept override {
    try {
      ShowHandlerException(ExecutableBaseName(), Error);
    } catch (...) {
      // The name could not be made (out of memory): nothing more can be done here.
    }
  }
  TCustomForm* MainForm() const noexcept override { return nullptr; }
  TFormWindowRole WindowRole(const TCustomForm&) const override { return {}; }
  void FormClosed(TCustomForm&) override {}
  void FormDestroyed(TCustomForm&) override {}
};

TDefaultLink DefaultLink;
// The newest registration; each holds the one before it.
TApplicationLinkRegistration* Newest = nullptr;

}  // namespace

TApplicationLink& DefaultApplicationLink() noexcept { return DefaultLink; }

TApplicationLink& ApplicationLink() noexcept { return Newest ? Newest->FLink : DefaultApplicationLink(); }

TApplicationLinkRegistration::TApplicationLinkRegistration(TApplicationLink& Link) noexcept
    : FLink(Link), FBefore(std::exchange(Newest, this)) {}

TApplicationLinkRegistration::~TApplicationLinkRegistration() {
  for (TApplicationLinkRegistration** At = &Newest; *At; At = &(*At)->FBefore)
    if (*At == this) {
      *At = FBefore;
      return;
    }
}
