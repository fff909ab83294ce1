/*
 * Checks which component destroys which, and what a form keeps about its controls. The owner given
 * to the constructor decides lifetime, while SetParent decides the control count and the tab list,
 * and the two links are undone separately. Components created with new and not deleted by a test
 * are left to their owner, so a wrong step in ownership shows up as a leak or a double delete.
 */
#include "platform/gui/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/button.h"
#include "platform/gui/form.h"
#include "platform/gui/memo.h"

namespace {

// A component that records its destruction in a shared log.
class TTracked : public TComponent {
public:
  // Log is kept by reference, so it must be declared before the components that write to it and
  // outlive them.
  TTracked(TComponent* AOwner, std::vector<std::string>& Log, std::string Tag)
      : TComponent(AOwner), FLog(Log), FTag(std::move(Tag)) {}
  // This body runs before the base destructor, so an owner's tag is logged ahead of the tags of
  // what it owns.
  ~TTracked() override { FLog.push_back(FTag); }

private:
  std::vector<std::string>& FLog;
  std::string FTag;
};

TEST(Ownership, OwnerDestroysWhatItOwnsNewestFirst) {
  std::vector<std::string> Log;
  auto* Root = new TTracked(nullptr, Log, "root");
  auto* A = new TTracked(Root, Log, "a");
  new TTracked(A, Log, "a.1");
  new TTracked(Root, Log, "b");
  // Direct children only: a.1 belongs to A and is not counted.
  EXPECT_EQ(2, Root->ComponentCount());
  EXPECT_EQ(Root, A->Owner());
  delete Root;
  EXPECT_EQ((std::vector<std::string>{"root", "b", "a", "a.1"}), Log);
}

TEST(Ownership, ComponentDestroyedFirstLeavesItsOwner) {
  std::vector<std::string> Log;
  TTracked Root(nullptr, Log, "root");
  auto* A = new TTracked(&Root, Log, "a");
  new TTracked(&Root, Log, "b");
  delete A;  // the owner must not destroy it a second time
  ASSERT_EQ(1, Root.ComponentCount());
  // Root and b are still alive here; they log when Root leaves scope, after this check.
  EXPECT_EQ(Log, (std::vector<std::string>{"a"}));
}

TEST(Ownership, FormDestroysItsControlsWhileWhole) {
  auto* Form = new TForm(nullptr);
  auto* Button = new TButton(Form);
  Button->SetParent(Form);
  auto* Memo = new TMemo(Form);
  Memo->SetParent(Form);
  Memo->Lines->Add(u"a line");
  EXPECT_EQ(2, Form->ControlCount());
  delete Form;  // under the sanitizers: no leak, no use after free
}

TEST(Ownership, ParentIsNotOwner) {
  TForm Owner(nullptr);
  auto* Host = new TForm(nullptr);
  auto* Button = new TButton(&Owner);
  Button->SetParent(Host);
  delete Host;  // the button survives without a parent
  EXPECT_EQ(nullptr, Button->Parent());
  EXPECT_EQ(1, Owner.ComponentCount());
}

TEST(Controls, AlignResetsAnchorsAndLaterAnchorsReplaceThem) {
  TForm Form(nullptr);
  // Declared after Form, so destroyed before it and gone from its owner by then; in the other
  // order Form would delete an object on the stack.
  TMemo Memo(&Form);
  EXPECT_EQ((TAnchors{akLeft, akTop}), Memo.Anchors());
  Memo.SetAlign(alBottom);
  EXPECT_EQ((TAnchors{akLeft, akRight, akBottom}), Memo.Anchors());
  Memo.SetAlign(alTop);
  EXPECT_EQ((TAnchors{akLeft, akTop, akRight}), Memo.Anchors());
  Memo.SetAnchors({akLeft, akTop, akRight, akBottom});
  EXPECT_EQ(alTop, Memo.Align());
  EXPECT_TRUE(Memo.Anchors().Contains(akBottom));
}

TEST(Controls, TabOrderFollowsParentingAndMovesOnAssignment) {
  TForm Form(nullptr);
  auto* A = new TButton(&Form);
  auto* B = new TButton(&Form);
  auto* C = new TButton(&Form);
  for (auto* X : {A, B, C}) X->SetParent(&Form);
  EXPECT_EQ(0, A->TabOrder());
  EXPECT_EQ(2, C->TabOrder());
  C->SetTabOrder(0);
  EXPECT_EQ((std::vector<TWinControl*>{C, A, B}), Form.TabList());
  // A position past the end means last: {C, A, B} becomes {C, B, A}.
  A->SetTabOrder(99);
  EXPECT_EQ((std::vector<TWinControl*>{C, B, A}), Form.TabList());
  delete B;
  EXPECT_EQ((std::vector<TWinControl*>{C, A}), Form.TabList());
}

}  // namespace

namespace {

TEST(Controls, AFocusedControlThatGoesLeavesNoActiveControlBehind) {
  TForm Form(nullptr);
  auto* Button = new TButton(&Form);
  Button->SetParent(&Form);
  auto* Other = new TButton(&Form);
  Other->SetParent(&Form);
  Form.NativeFocusChanged(Button);
  delete Button;
  EXPECT_EQ(nullptr, Form.ActiveControl());
  Form.DialogKey(vkTab, {});  // reads the active control: under the sanitizers, no use after free
}

}  // namespace
