#include "Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStyledItemDelegate>
#include <algorithm>

#include "Clock.h"
#include "Fonts.h"
#include "IdException.h"
#include "IdStack.h"

namespace {

const QString kCaption = QStringLiteral("Ping  工具中文版   1.0     砚舟作品");
const QString kPing = QStringLiteral("Ping");
const QString kStop = QStringLiteral("停止");
// The end of an inactive title bar's gradient on the classic desktop.
const QColor kGradientInactiveCaption(215, 228, 242);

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

// The host text without leading and trailing blanks and control characters (codes up to 32).
std::u16string TrimControls(const std::u16string& AText) {
  std::size_t begin = 0;
  std::size_t end = AText.size();
  while (begin < end && AText[begin] <= 32)
    ++begin;
  while (end > begin && AText[end - 1] <= 32)
    --end;
  return AText.substr(begin, end - begin);
}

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

// TPingThread

void TPingThread::Stop() {
  {
    std::lock_guard lock(FLock);
    FStopped = true;
  }
  FWake.notify_all();
}

bool TPingThread::PauseUntil(std::chrono::steady_clock::time_point AEnd) {
  std::unique_lock lock(FLock);
  return !FWake.wait_until(lock, AEnd, [this] { return FStopped.load(); });
}

// TForm1

TForm1::TForm1(QWidget* AParent)
    : QWidget(AParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint) {
  setWindowTitle(kCaption);
  setFixedSize(366, 438);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));  // the button face
  setPalette(palette);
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

  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setGeometry(0, 38, 366, 381);
  ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox1->setUniformItemSizes(true);
  ListBox1->setItemDelegate(new TLineDelegate(ListBox1));
  QPalette listPalette = ListBox1->palette();
  listPalette.setColor(QPalette::Base, kGradientInactiveCaption);
  ListBox1->setPalette(listPalette);
  ListBox1->setAccessibleName(QStringLiteral("回应列表"));

  BitBtn1 = new QPushButton(kPing, this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(287, 8, 66, 25);
  BitBtn1->setAutoDefault(false);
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

  setTabOrder(ComboBox1, ListBox1);
  setTabOrder(ListBox1, BitBtn1);

  // The workers read the host from this copy, kept up to date on the UI thread.
  connect(ComboBox1, &QComboBox::editTextChanged, this, [this](const QString& AText) {
    std::lock_guard lock(FHostLock);
    FHostText = AText.toStdU16String();
  });

  FormCreate();
  CentreOnDesktop();
}

TForm1::~TForm1() {
  FormDestroy();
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
  for (auto& worker : FStoppedThreads)
    worker->Join();
  FStoppedThreads.clear();
  IdIcmpClient1.reset();
}

void TForm1::Timer1Timer() {
  StatusBar1->SetPanelText(1, ClockText(QDateTime::currentDateTime(), QLocale()));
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
  // The frame's size is known once the window is shown: centre again with it.
  QTimer::singleShot(0, this, [this] { CentreOnDesktop(); });
}

void TForm1::closeEvent(QCloseEvent* AEvent) {
  StopRun();  // nothing of the run reaches the closed window
  QWidget::closeEvent(AEvent);
}

// The ping run

void TForm1::BitBtn1Click() {
  if (BitBtn1->text() == kPing) {
    StartRun();
  } else {
    StopRun();
  }
}

void TForm1::StartRun() {
  ListBox1->clear();
  BitBtn1->setText(kStop);
  LostCount = 0;
  StatusBar1->SetPanelText(0, LostCountText(LostCount));
  ReapFinishedWorkers();
  PingThread = std::make_unique<TPingThread>(++FRunCounter);
  TPingThread* worker = PingThread.get();
  worker->Thread = std::thread([this, worker] {
    PingLoop(worker);
    worker->MarkFinished();
  });
}

void TForm1::StopRun() {
  if (!PingThread) return;
  PingThread->Stop();
  FStoppedThreads.push_back(std::move(PingThread));
  BitBtn1->setText(kPing);
}

void TForm1::ReapFinishedWorkers() {
  std::erase_if(FStoppedThreads, [](const std::unique_ptr<TPingThread>& AWorker) {
    return AWorker->Finished();  // its destructor joins a thread that has already ended
  });
}

void TForm1::PingLoop(TPingThread* AThread) {
  while (!AThread->Stopped()) {
    std::chrono::steady_clock::time_point pingEnded;
    {
      // A new run's first ping waits here until the old worker is done with the client.
      std::lock_guard client(FClientLock);
      if (AThread->Stopped()) break;
      std::u16string host;
      {
        std::lock_guard lock(FHostLock);
        host = TrimControls(FHostText);
      }
      FPingingRun = AThread->RunId;
      FPingEnded = {};
      try {
        PingHost(QString::fromStdU16String(host).toStdString());
      } catch (const EIdSocketError& e) {
        FPingEnded = std::chrono::steady_clock::now();
        // The system refused the raw socket itself (a refused send leaves it open, and is an
        // ordinary failure: a broadcast address, a firewall).
        const bool denied = e.LastError() == Id_WSAEACCES && !SocketOpen();
        HandOver({denied ? THandOver::Denied : THandOver::Failure,
                  AThread->RunId,
                  {},
                  QString::fromStdString(e.Message())});
        if (denied) break;  // a refused raw socket ends the run
      } catch (const std::exception& e) {
        FPingEnded = std::chrono::steady_clock::now();
        HandOver({THandOver::Failure, AThread->RunId, {}, QString::fromStdString(e.what())});
      }
      pingEnded = FPingEnded != std::chrono::steady_clock::time_point{}
                      ? FPingEnded
                      : std::chrono::steady_clock::now();
    }
    if (!AThread->PauseUntil(pingEnded + std::chrono::milliseconds(PauseMs))) break;
    HandOver({THandOver::ListTest, AThread->RunId, {}, {}});
  }
}

void TForm1::PingHost(const std::string& AHost) {
  IdIcmpClient1->SetHost(AHost);
  IdIcmpClient1->SetReceiveTimeout(ReceiveTimeoutMs);
  IdIcmpClient1->Ping(u"", 0);
}

void TForm1::IdIcmpClient1Reply(TComponent& /*ASender*/, const TReplyStatus& AReplyStatus) {
  FPingEnded = std::chrono::steady_clock::now();
  HandOver({THandOver::Reply, FPingingRun, TReplyFields::From(AReplyStatus), {}});
}

void TForm1::HandOver(THandOver AItem) {
  {
    std::lock_guard lock(FInboxLock);
    FInbox.push_back(std::move(AItem));
  }
  QMetaObject::invokeMethod(this, "ApplyHandOvers", Qt::QueuedConnection);
}

void TForm1::ApplyHandOvers() {
  std::deque<THandOver> items;
  {
    std::lock_guard lock(FInboxLock);
    items.swap(FInbox);
  }
  for (const THandOver& item : items) {
    // Only the current run reaches the window.
    if (!PingThread || item.RunId != PingThread->RunId) continue;
    switch (item.Kind) {
      case THandOver::Reply:
        ReportReply(item.Fields);
        break;
      case THandOver::Failure:
        AppendLine(FailureLine(item.Text));
        break;
      case THandOver::Denied:
        AppendLine(FailureLine(item.Text));
        AppendLine(GrantRightLine());
        StopRun();
        break;
      case THandOver::ListTest:
        if (ListBox1->count() > ListLimit) ListBox1->clear();
        break;
    }
  }
}

void TForm1::ReportReply(const TReplyFields& AReply) {
  AppendLine(ReplyLine(AReply));
  const QString explanation = ReplyExplanation(AReply.ReplyStatusType);
  if (!explanation.isEmpty()) AppendLine(explanation);
  if (IsLost(AReply)) {
    ++LostCount;
    StatusBar1->SetPanelText(0, LostCountText(LostCount));
  }
}

void TForm1::AppendLine(const QString& ALine) {
  ListBox1->addItem(ALine);
}
