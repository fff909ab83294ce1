#pragma once

#include <vector>

#include "platform/rtl/object.h"
#include "platform/rtl/unicode_string.h"

// A component owns the components created with it as their owner and destroys
// them, newest first, when it is destroyed. A component destroyed on its own
// leaves its owner's list first.
class TComponent : public TObject {
public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }

  UnicodeString Name;

protected:
  // Destroys the owned components now, newest first. A derived class calls this
  // from its destructor when its components need it whole while they go.
  void DestroyComponents();
  // Lets go of the owned components without destroying them; they are left to
  // the end of the process.
  void AbandonComponents();

private:
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
};
