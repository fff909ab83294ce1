/*
 * Links each component with its owner: construction appends it to the owner's list, and
 * destruction deletes its own components before leaving that list.
 */
#include "platform/gui/component.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (FOwner) {
    auto& List = FOwner->FComponents;
    List.erase(std::remove(List.begin(), List.end(), this), List.end());
  }
}

void TComponent::AbandonComponents() {
  // With no owner, a later destructor leaves this list alone.
  for (TComponent* C : FComponents) C->FOwner = nullptr;
  FComponents.clear();
}

void TComponent::DestroyComponents() {
  // Each owned component removes itself from the list as it goes.
  while (!FComponents.empty()) delete FComponents.back();
}
