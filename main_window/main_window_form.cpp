// The window's description: its properties, its controls in creation order, and
// the bindings of their events, applied in the order they are listed.
#include "main_window/main_window.h"

// Lays out a results memo above two full-width buttons and binds each button to its own counting
// handler. The client size comes before the controls because their anchor distances are measured
// against it.
TfrmMain::TfrmMain(TComponent* AOwner) : TForm(AOwner) {
  Name = u"frmMain";
  SetLeft(0);
  SetTop(0);
  SetCaption(u"Morvane");
  SetClientHeight(299);
  SetClientWidth(635);
  Color = clBtnFace;
  SetFont({TFontCharset::Default, clWindowText, -11, u"Tahoma", {}});
  OldCreateOrder = false;
  PixelsPerInch = 96;
  TextHeight = 13;

  butForLoop = new TButton(this);
  butForLoop->Name = u"butForLoop";
  butForLoop->SetParent(this);
  butForLoop->SetBounds(0, 274, 635, 25);
  butForLoop->SetAlign(alBottom);
  butForLoop->SetCaption(u"&For Loop");
  butForLoop->SetTabOrder(0);
  butForLoop->OnClick = TNotifyEvent::Of<&TfrmMain::butForLoopClick>(this);

  butParallelLoop = new TButton(this);
  butParallelLoop->Name = u"butParallelLoop";
  butParallelLoop->SetParent(this);
  butParallelLoop->SetBounds(0, 249, 635, 25);
  // Bottom-aligned controls stack by lower edge: butForLoop's 299 precedes 274 here, so this one
  // lands at 249.
  butParallelLoop->SetAlign(alBottom);
  butParallelLoop->SetCaption(u"&Parallel Loop");
  butParallelLoop->SetTabOrder(1);
  butParallelLoop->OnClick = TNotifyEvent::Of<&TfrmMain::btnParallelForClick>(this);

  mmoResults = new TMemo(this);
  mmoResults->Name = u"mmoResults";
  mmoResults->SetParent(this);
  mmoResults->SetBounds(0, 0, 635, 250);
  mmoResults->SetAlign(alTop);
  // Must follow SetAlign, which resets the anchors. akBottom keeps 299 - 250 = 49 below the memo,
  // so a client height of 399 makes it 350 high.
  mmoResults->SetAnchors({akLeft, akTop, akRight, akBottom});
  mmoResults->SetTabOrder(2);
  mmoResults->AccessibleName = u"Results";
}
