#include "Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QWindow>
#include <algorithm>

#include "Clock.h"
#include "Colours.h"
#include "Fonts.h"
#include "HistoryWindow.h"
#include "IdException.h"
#include "IdStack.h"
#include "ReplyList.h"

namespace {

const QString kCaption = QStringLiteral("Ping  工具中文版   1.0     砚舟作品");
const QString kPing = QStringLiteral("Ping");
const QString kStop = QStringLiteral("停止");
// The client area's fixed size.
constexpr QSize kClientSize(366, 438);
// How long after the first show the window waits for the window manager to tell its frame.
constexpr int kFrameWaitMs = 2000;
constexpr int kFrameCheckMs = 20;
// How often, and how long at most, the window looks at a maximised state it is leaving.
constexpr int kLeaveCheckMs = 50;
constexpr int kLeaveWaitMs = 2000;

// Reply list lines are 13 px high whatever font a line falls back to.
class TLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    QSize size = QStyledItemDelegate::sizeHint(AOption, AIndex);
    size.setHeight(13);
    return size;
  }
};

}  // namespace

// TStatusBar

TStatusBar::TStatusBar(QWidget* AParent) : QWidget(AParent) {
  FTitles[0] = QStringLiteral("掉包数");
  FTitles[1] = QStringLiteral("时间");
  for (int i = 0; i < 2; ++i) {
    FPanels[i] = new QLabel(this);
    FPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FPanels[i]->setFont(TahomaFont(11));
    FPanels[i]->setIndent(2);
    SetPanelText(i, QString());
  }
  setAccessibleName(QStringLiteral("状态栏"));
}

void TStatusBar::SetPanelText(int AIndex, const QString& AText) {
  FPanels[AIndex]->setText(AText);
  FPanels[AIndex]->setAccessibleName(AText.isEmpty() ? FTitles[AIndex] : AText);
}

void TStatusBar::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  const int first = std::min(200, width());
  FPanels[0]->setGeometry(0, 0, first, height());
  FPanels[1]->setGeometry(first, 0, width() - first, height());
}

// TForm1

TForm1::TForm1(QWidget* AParent) : TForm1(TPingRun::TEngine{}, AParent) {}

TForm1::TForm1(TPingRun::TEngine AEngine, QWidget* AParent)
    : QWidget(AParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint) {
  setWindowTitle(kCaption);
  setFixedSize(kClientSize);
  setAutoFillBackground(true);
  setFont(TahomaFont(11));

  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setMaxVisibleItems(8);
  ComboBox1->setFont(TahomaFont(13));
  ComboBox1->setGeometry(56, 8, 217, 24);
  ComboBox1->setEditText(QStringLiteral("ComboBox1"));
  ComboBox1->setAccessibleName(QStringLiteral("目标主机 (IP 地址或主机名)"));

  // Keys reach the box itself, which has the focus and hands them to its line edit directly,
  // past the line edit's filters; keys sent to the line edit come through its own filter.
  ComboBox1->installEventFilter(this);
  ComboBox1->lineEdit()->installEventFilter(this);

  ListBox1 = new TReplyList(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setGeometry(0, 38, 366, 381);
  ListBox1->setUniformItemSizes(true);
  ListBox1->setItemDelegate(new TLineDelegate(ListBox1));
  ListBox1->setAccessibleName(QStringLiteral("回应列表"));

  BitBtn1 = new QPushButton(kPing, this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(287, 8, 66, 25);
  BitBtn1->setAutoDefault(false);
  BitBtn1->installEventFilter(this);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);

  IdIcmpClient1 = std::make_unique<TIdIcmpClient>();
  IdIcmpClient1->SetIPVersion(Id_IPv4);
  IdIcmpClient1->SetProtocol(1);
  IdIcmpClient1->SetProtocolIPv6(58);
  IdIcmpClient1->SetPacketSize(32);
  IdIcmpClient1->SetOnReply([this](TComponent& ASender, const TReplyStatus& AReplyStatus) {
    IdIcmpClient1Reply(ASender, AReplyStatus);
  });

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1->start();

  StaticText1 = new QLabel(QStringLiteral("IP:"), this);
  StaticText1->setObjectName(QStringLiteral("StaticText1"));
  StaticText1->setFont(TahomaFont(13));
  StaticText1->setGeometry(30, 8, 20, 20);

  StatusBar1 = new TStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setGeometry(0, 419, 366, 19);
  StatusBar1->Panel(0)->installEventFilter(this);

  // The history, beside 复制 and 全选 in the list's menu; its key works anywhere in the window.
  auto* separator = new QAction(ListBox1);
  separator->setSeparator(true);
  ListBox1->addAction(separator);
  FHistoryAction = new QAction(QStringLiteral("历史记录..."), this);
  FHistoryAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  FHistoryAction->setShortcutContext(Qt::WindowShortcut);
  FHistoryAction->setShortcutVisibleInContextMenu(true);
  connect(FHistoryAction, &QAction::triggered, this, &TForm1::ShowHistory);
  ListBox1->addAction(FHistoryAction);

  setTabOrder(ComboBox1, ListBox1);
  setTabOrder(ListBox1, BitBtn1);
  ApplyColours();

  FLeaveTimer = new QTimer(this);
  FLeaveTimer->setInterval(kLeaveCheckMs);
  connect(FLeaveTimer, &QTimer::timeout, this, &TForm1::LeaveMaximised);

  FFrameTimer = new QTimer(this);
  FFrameTimer->setInterval(kFrameCheckMs);
  connect(FFrameTimer, &QTimer::timeout, this, &TForm1::CentreWithFrame);

  PingRun = std::make_unique<TPingRun>(AEngine.Ping ? std::move(AEngine) : ClientEngine(),
                                       std::chrono::milliseconds(PauseMs), ReceiveTimeoutMs);
  connect(PingRun.get(), &TPingRun::Reply, this, &TForm1::ReportReply);
  connect(PingRun.get(), &TPingRun::Failure, this, &TForm1::ReportFailure);
  connect(PingRun.get(), &TPingRun::Refused, this, &TForm1::ReportRefused);
  connect(PingRun.get(), &TPingRun::ListTest, this, [this] {
    if (ListBox1->count() > ListLimit) ListBox1->clear();
  });
  // Every cycle reads the host from the run's copy, kept up to date here.
  connect(ComboBox1, &QComboBox::editTextChanged, PingRun.get(), &TPingRun::SetHost);

  FormCreate();
  CentreOnDesktop();
}

TForm1::~TForm1() {
  FormDestroy();
  delete FHistoryWindow;  // before the history it shows
}

void TForm1::FormCreate() {
  ComboBox1->clear();
  ComboBox1->clearEditText();
  ComboBox1->addItems({QStringLiteral("192.168.1.1"), QStringLiteral("192.168.0.1"),
                       QStringLiteral("www.baidu.com"), QStringLiteral("www.qq.com")});
  ComboBox1->setCurrentIndex(0);
}

void TForm1::FormDestroy() {
  StopRun();
  if (PingRun) PingRun->Finish();  // waits until no worker uses the echo client
  PingRun.reset();
  IdIcmpClient1.reset();
}

void TForm1::Timer1Timer() {
  StatusBar1->SetPanelText(1, ClockText(QDateTime::currentDateTime(), QLocale()));
}

void TForm1::ApplyColours() {
  setPalette(WindowPalette(QApplication::palette()));
  ListBox1->setPalette(ReplyListPalette(palette()));
}

void TForm1::CentreOnDesktop() {
  QRect desktop;
  for (const QScreen* screen : QGuiApplication::screens())
    desktop |= screen->geometry();
  if (desktop.isEmpty()) return;
  const QSize outer = frameGeometry().size();
  const int left = desktop.left() + desktop.width() / 2 - outer.width() / 2;
  const int top = desktop.top() + desktop.height() / 2 - outer.height() / 2;
  move(std::max(left, desktop.left()), std::max(top, desktop.top()));
}

void TForm1::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  if (FCentred) return;
  FCentred = true;
  // A maximise request (a compositor's title bar that offers it anyway, a window manager's key)
  // is taken back: the window keeps its size and place.
  connect(windowHandle(), &QWindow::windowStateChanged, this, [this](Qt::WindowState AState) {
    if (AState == Qt::WindowMaximized || AState == Qt::WindowFullScreen) KeepNormalState();
  });
  // The window manager tells the frame's size a moment after the window is mapped: centre the
  // outer rectangle again once it is known.
  FFrameWaitEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFrameWaitMs);
  FFrameTimer->start();
  QTimer::singleShot(0, this, &TForm1::CentreWithFrame);
}

void TForm1::CentreWithFrame() {
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  if (frame != FCentredFrame) {
    FCentredFrame = frame;
    CentreOnDesktop();
  }
  if (!frame.isNull() || std::chrono::steady_clock::now() >= FFrameWaitEnd) FFrameTimer->stop();
}

void TForm1::KeepNormalState() {
  QWindow* window = windowHandle();
  if (!window) return;
  const Qt::WindowStates unwanted = Qt::WindowMaximized | Qt::WindowFullScreen;
  if (!(window->windowStates() & unwanted) && !(windowState() & unwanted)) return;
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    window->setWindowStates(window->windowStates() & ~unwanted);
    if (windowState() & unwanted) setWindowState(windowState() & ~unwanted);
    return;
  }
  // On Wayland the request has reached the compositor by now, and once its answer is taken the
  // next frame must have the size it asked for (Weston ends a client whose frame does not), while
  // a request to undo it may only follow that frame. So the window takes the size for a moment
  // and then asks to be normal again; the compositor puts it back where it was. A request that
  // comes after that undo has gone out (a second click on the button) starts the steps again.
  if (FLeave == TLeave::AwaitSize || FLeave == TLeave::ShowFrame) return;
  FLeave = TLeave::AwaitSize;
  FLeaveTicks = 0;
  window->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  FLeaveTimer->start();
}

void TForm1::LeaveMaximised() {
  QWindow* window = windowHandle();
  const bool normalSize = window->geometry().size() == kClientSize;
  const bool late = ++FLeaveTicks * kLeaveCheckMs >= kLeaveWaitMs;
  switch (FLeave) {
    case TLeave::AwaitSize:  // the compositor's answer, with its size
      if (!normalSize) {
        FLeave = TLeave::ShowFrame;
      } else if (late) {  // no answer: nothing was granted
        window->setWindowStates(window->windowStates() &
                                ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        FLeave = TLeave::AwaitNormal;
      }
      return;
    case TLeave::ShowFrame:  // a frame of that size has gone out: ask to be normal again
      window->setWindowStates(window->windowStates() &
                              ~(Qt::WindowMaximized | Qt::WindowFullScreen));
      FLeave = TLeave::AwaitNormal;
      FLeaveTicks = 0;
      return;
    case TLeave::AwaitNormal:
      if (!normalSize && !late) return;
      FLeaveTimer->stop();
      FLeave = TLeave::None;
      setFixedSize(kClientSize);
      window->setMaximumSize(kClientSize);
      return;
    case TLeave::None:
      FLeaveTimer->stop();
      return;
  }
}

void TForm1::changeEvent(QEvent* AEvent) {
  QWidget::changeEvent(AEvent);
  if (AEvent->type() == QEvent::WindowStateChange &&
      (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
    KeepNormalState();
  }
}

bool TForm1::event(QEvent* AEvent) {
  if (AEvent->type() == QEvent::ApplicationPaletteChange) {
    ApplyColours();  // the desktop's theme changed, e.g. from light to dark
  }
  return QWidget::event(AEvent);
}

bool TForm1::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AEvent->type() == QEvent::MouseButtonDblClick && AWatched == StatusBar1->Panel(0) &&
      static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
    ShowHistory();
    return true;
  }
  if (AEvent->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (AWatched == ComboBox1 || AWatched == ComboBox1->lineEdit())) {
      // Enter in the host box starts a run as a click on Ping would; a run under way reads the
      // host every cycle, so there is nothing to do.
      if (!Running() && !key->isAutoRepeat()) BitBtn1->click();
      return true;
    }
    if (enter && AWatched == BitBtn1) {
      if (!key->isAutoRepeat()) BitBtn1->click();
      return true;
    }
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

void TForm1::closeEvent(QCloseEvent* AEvent) {
  StopRun();  // nothing of the run reaches the closed window
  QWidget::closeEvent(AEvent);
}

// The ping run

void TForm1::BitBtn1Click() {
  if (!PingRun) return;
  if (BitBtn1->text() != kPing) {
    StopRun();
    return;
  }
  ListBox1->clear();
  BitBtn1->setText(kStop);
  LostCount = 0;
  StatusBar1->SetPanelText(0, LostCountText(LostCount));
  if (!PingRun->Start()) {
    AppendLine(QStringLiteral("无法启动 Ping 线程：系统资源不足，请关闭一些程序后再试。"));
    BitBtn1->setText(kPing);
    return;
  }
  // The run is kept under the host its first cycle reads.
  FHistory.BeginRun(PingRun->Host().toStdString(), QDateTime::currentMSecsSinceEpoch());
  HistoryChanged();
}

void TForm1::StopRun() {
  if (PingRun) PingRun->Stop();
  BitBtn1->setText(kPing);
  if (FHistory.Current()) {
    FHistory.EndRun(QDateTime::currentMSecsSinceEpoch());
    HistoryChanged();
  }
}

void TForm1::ShowHistory() {
  if (!FHistoryWindow) FHistoryWindow = new THistoryWindow(FHistory, this);
  FHistoryWindow->show();
  FHistoryWindow->raise();
  FHistoryWindow->activateWindow();
}

void TForm1::HistoryChanged() {
  if (FHistoryWindow) FHistoryWindow->Refresh();
}

TPingRun::TEngine TForm1::ClientEngine() {
  return {[this](const std::string& AHost, std::int32_t AReceiveTimeoutMs, std::stop_token AStop) {
    IdIcmpClient1->SetHost(AHost);
    IdIcmpClient1->SetReceiveTimeout(AReceiveTimeoutMs);
    IdIcmpClient1->SetStopToken(std::move(AStop));
    IdIcmpClient1->Ping(u"", 0);
  }};
}

void TForm1::IdIcmpClient1Reply(TComponent& /*ASender*/, const TReplyStatus& AReplyStatus) {
  PingRun->Replied(AReplyStatus);
}

void TForm1::ReportReply(const TReplyFields& AReply) {
  FHistory.AddReply(QDateTime::currentMSecsSinceEpoch(), AReply.FromIpAddress.toStdString(),
                    AReply.BytesReceived, AReply.TimeToLive, AReply.MsRoundTripTime,
                    AReply.ReplyStatusType, AReply.SequenceId, AReply.NextHopMtu);
  AppendLine(ReplyLine(AReply));
  const QString explanation = ReplyExplanation(AReply);
  if (!explanation.isEmpty()) AppendLine(explanation);
  if (IsLost(AReply)) {
    ++LostCount;
    StatusBar1->SetPanelText(0, LostCountText(LostCount));
  }
  HistoryChanged();
}

void TForm1::ReportFailure(int AErrorNumber, const QString& AMessage) {
  FHistory.AddFailure(QDateTime::currentMSecsSinceEpoch(), AErrorNumber, AMessage.toStdString(),
                      false);
  AppendLine(FailureLine(AMessage));
  const QString explanation = FailureExplanation(AErrorNumber);
  if (!explanation.isEmpty()) AppendLine(explanation);
  HistoryChanged();
}

void TForm1::ReportRefused(const QString& AMessage) {
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  FHistory.AddFailure(now, Id_WSAEACCES, AMessage.toStdString(), true);
  FHistory.EndRun(now);  // the run has ended
  AppendLine(FailureLine(AMessage));
  AppendLine(GrantRightLine());
  BitBtn1->setText(kPing);
  HistoryChanged();
}

void TForm1::AppendLine(const QString& ALine) {
  ListBox1->addItem(ALine);
}
