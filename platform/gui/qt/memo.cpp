#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/gui/memo.h"
#include "platform/gui/qt/qt_private.h"

namespace {

class TMemoPeerQt final : public TMemoPeer {
public:
  TMemoPeerQt(TMemo& Memo, QWidget* Parent) : FWidget(Parent) {
    QtBackend::Attach(FWidget, Memo);
    FWidget.setFont(QtBackend::ToQtFont(Memo.Font()));
    FWidget.setFocusPolicy(Qt::StrongFocus);
    FWidget.setLineWrapMode(Memo.WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    FWidget.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const bool Vertical = Memo.ScrollBars == ssVertical || Memo.ScrollBars == ssBoth;
    const bool Horizontal = Memo.ScrollBars == ssHorizontal || Memo.ScrollBars == ssBoth;
    FWidget.setVerticalScrollBarPolicy(Vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    FWidget.setHorizontalScrollBarPolicy(Horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    FWidget.setReadOnly(Memo.ReadOnly);
    FWidget.setTabChangesFocus(!Memo.WantTabs);
    FWidget.setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  }
  ~TMemoPeerQt() override { QtBackend::Detach(FWidget); }

  void SetBounds(const TRect& R) override { FWidget.setGeometry(R.Left, R.Top, R.Width, R.Height); }
  void SetCaption(const UnicodeString&) override {}
  void SetVisible(bool Visible) override { FWidget.setVisible(Visible); }
  void SetFocus(TFocusReason Reason) override { FWidget.setFocus(QtBackend::ToQt(Reason)); }

  UnicodeString Text() const override { return QtBackend::FromQtText(FWidget.toPlainText()); }
  void SetText(const UnicodeString& Text) override { FWidget.setPlainText(QtBackend::ToQtText(Text)); }
  // A document has one block a line, and an empty last block after a final break.
  int LineCount() const override {
    const QTextDocument* Document = FWidget.document();
    return Document->blockCount() - (Document->lastBlock().length() <= 1 ? 1 : 0);
  }
  bool EndsWithLineBreak() const override {
    const QTextDocument* Document = FWidget.document();
    return Document->blockCount() > 1 && Document->lastBlock().length() <= 1;
  }
  void AppendText(const UnicodeString& Text) override {
    const QTextCursor Caret = FWidget.textCursor();
    const bool AtEnd = !Caret.hasSelection() && Caret.atEnd();
    const int Anchor = Caret.anchor(), Position = Caret.position();
    QTextCursor End(FWidget.document());
    End.movePosition(QTextCursor::End);
    End.insertText(QtBackend::ToQtText(Text));
    if (AtEnd) {
      FWidget.moveCursor(QTextCursor::End);
      FWidget.ensureCursorVisible();
      return;
    }
    // Text inserted where a selection ends would extend it: the user's is put back as it was.
    QTextCursor Kept(FWidget.document());
    Kept.setPosition(Anchor);
    Kept.setPosition(Position, QTextCursor::KeepAnchor);
    FWidget.setTextCursor(Kept);
  }

private:
  QPlainTextEdit FWidget;
};

}  // namespace

namespace Backend {
std::unique_ptr<TMemoPeer> CreateMemoPeer(TMemo& Memo, TControlPeer&) {
  return std::make_unique<TMemoPeerQt>(Memo, QtBackend::WidgetOf(*Memo.Parent()));
}
}  // namespace Backend
