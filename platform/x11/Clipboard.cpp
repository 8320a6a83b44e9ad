// Reading another program's clipboard on a private connection, with our own
// deadlines and without ever blocking the event loop: Qt's clipboard asks
// synchronously and waits 5 s per question, and an owner may answer as
// slowly as it likes.
#include "platform/Clipboard.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "platform/x11/X11Connection.h"

namespace {

// One turn of the event loop handles at most this many of the owner's
// events, so that a fast owner cannot keep the window from painting.
constexpr int kEventsPerTurn = 64;

// One conversation with the clipboard's owner: a question (a target to
// convert to) and its answer, possibly in incremental parts.
class Conversation {
 public:
  enum class State { Idle, Waiting, Done, Refused, TooLarge };

  Conversation() : connection_(XOpenDisplay(nullptr)), dpy_(connection_.get()) {
    if (!dpy_) return;
    window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy_, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
    targets_ = XInternAtom(dpy_, "TARGETS", False);
    incr_ = XInternAtom(dpy_, "INCR", False);
    property_ = XInternAtom(dpy_, "LUMEDA_CLIPBOARD", False);
  }
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  bool Connected() const { return dpy_ != nullptr; }
  int Fd() const { return ConnectionNumber(dpy_); }
  bool HasOwner() const { return XGetSelectionOwner(dpy_, clipboard_) != None; }

  void AskTargets() { Ask(targets_); }
  void AskFor(const QString& type) { Ask(XInternAtom(dpy_, type.toLatin1().constData(), False)); }

  // Handles at most kEventsPerTurn of what arrived so far. `incremental`
  // tells when the owner has just announced an answer in parts.
  State Pump(bool* incremental = nullptr) {
    for (int handled = 0; state_ == State::Waiting && handled < kEventsPerTurn && XPending(dpy_); ++handled) {
      XEvent event;
      XNextEvent(dpy_, &event);
      if (event.type == SelectionNotify && event.xselection.requestor == window_ && !incremental_) {
        onAnswer(event.xselection);
        if (incremental_ && incremental) *incremental = true;
      } else if (event.type == PropertyNotify && incremental_ && event.xproperty.window == window_ &&
                 event.xproperty.atom == property_ && event.xproperty.state == PropertyNewValue) {
        onPart();
      }
    }
    return state_;
  }
  // Whether events wait in the connection's queue, already read from its socket.
  bool Queued() const { return dpy_ && XEventsQueued(dpy_, QueuedAlready) > 0; }

  // The size the owner gave for its answer (in parts or whole).
  qint64 Announced() const { return announced_; }

  // The MIME type names of a TARGETS answer.
  QStringList TargetNames() const {
    std::vector<Atom> atoms(size_t(data_.size()) / sizeof(Atom));
    std::memcpy(atoms.data(), data_.constData(), atoms.size() * sizeof(Atom));
    QStringList names;
    if (atoms.empty()) return names;
    std::vector<char*> raw(atoms.size(), nullptr);
    if (XGetAtomNames(dpy_, atoms.data(), int(atoms.size()), raw.data())) {
      for (char* name : raw) names << QString::fromLatin1(platform::x11::XPtr<char>(name).get());
    }
    return names;
  }

  QByteArray TakeData() { return std::move(data_); }

 private:
  void Ask(Atom target) {
    data_.clear();
    incremental_ = false;
    announced_ = 0;
    state_ = State::Waiting;
    XDeleteProperty(dpy_, window_, property_);
    XConvertSelection(dpy_, clipboard_, target, property_, window_, CurrentTime);
    XFlush(dpy_);
  }

  void onAnswer(const XSelectionEvent& answer) {
    if (answer.property == None) {
      state_ = State::Refused;
      return;
    }
    Atom type = None;
    if (!readProperty(&type)) return;
    if (type == incr_) {
      // The owner announces the size, then sends the answer in parts, each
      // after we delete the last. Too large an announcement is refused here,
      // before a part is asked for.
      announced_ = data_.size() >= qsizetype(sizeof(long))
                       ? qint64(*reinterpret_cast<const unsigned long*>(data_.constData()) & 0xffffffffUL)
                       : 0;
      data_.clear();
      if (announced_ > kMaxClipboardBytes) {
        state_ = State::TooLarge;
        return;
      }
      incremental_ = true;
      XDeleteProperty(dpy_, window_, property_);
      XFlush(dpy_);
      return;
    }
    XDeleteProperty(dpy_, window_, property_);
    state_ = State::Done;
  }

  void onPart() {
    const qsizetype before = data_.size();
    Atom type = None;
    if (!readProperty(&type)) return;
    XDeleteProperty(dpy_, window_, property_);
    XFlush(dpy_);
    if (data_.size() == before) state_ = State::Done;  // an empty part ends the answer
  }

  // Appends the property's value to data_ (32-bit items as Xlib hands them:
  // one long each). False (and Refused or TooLarge) for a value we will not
  // hold, known from its size before any of it is read.
  bool readProperty(Atom* type) {
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(dpy_, window_, property_, 0, 0, False, AnyPropertyType, type, &format, &items,
                           &after, &value) != Success) {
      state_ = State::Refused;
      return false;
    }
    const platform::x11::XPtr<unsigned char> sizeOnly(value);  // only its size was asked for
    if (data_.size() + qint64(after) > kMaxClipboardBytes) {
      if (!incremental_) announced_ = qint64(after);
      state_ = State::TooLarge;
      return false;
    }
    long offset = 0;
    for (;;) {
      if (XGetWindowProperty(dpy_, window_, property_, offset, 1 << 20, False, AnyPropertyType, type, &format,
                             &items, &after, &value) != Success) {
        state_ = State::Refused;
        return false;
      }
      platform::x11::XPtr<unsigned char> owned(value);
      const qint64 itemBytes = format == 32 ? qint64(sizeof(long)) : format / 8;
      const qint64 bytes = qint64(items) * itemBytes;
      if (data_.size() + bytes > kMaxClipboardBytes) {
        state_ = State::TooLarge;
        return false;
      }
      if (value && bytes > 0) data_.append(reinterpret_cast<const char*>(value), qsizetype(bytes));
      if (after == 0 || format == 0) return true;
      offset += long(qint64(items) * (format / 8) / 4);
    }
  }

  // Our own: its events are read here alone. Closing it removes our window.
  platform::x11::DisplayPtr connection_;
  Display* dpy_;
  ::Window window_ = 0;
  Atom clipboard_ = None, targets_ = None, incr_ = None, property_ = None;
  State state_ = State::Idle;
  bool incremental_ = false;
  qint64 announced_ = 0;
  QByteArray data_;
};

// Drives a conversation from the event loop: the connection's socket, a
// deadline, and another turn when events wait already read. `step` runs
// after each turn; the exchange ends when the owner of this calls Stop.
class Exchange {
 public:
  using Step = std::function<void()>;
  using Expired = std::function<void()>;
  Exchange(Step step, Expired expired) : step_(std::move(step)) {
    deadline_.setSingleShot(true);
    QObject::connect(&deadline_, &QTimer::timeout, [expired = std::move(expired)] { expired(); });
    again_.setSingleShot(true);
    QObject::connect(&again_, &QTimer::timeout, [this] { turn(); });
  }
  ~Exchange() { Stop(); }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // A new conversation, or nullptr when there is nothing to talk to.
  Conversation* Begin(int timeoutMs) {
    Stop();
    conversation_ = std::make_unique<Conversation>();
    if (!conversation_->Connected() || !conversation_->HasOwner()) {
      conversation_.reset();
      return nullptr;
    }
    notifier_ = std::make_unique<QSocketNotifier>(conversation_->Fd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { turn(); });
    deadline_.start(timeoutMs);
    // The caller's question goes out with a flush that also reads what has
    // arrived, so a quick answer can sit in Xlib's queue with the socket
    // already empty: the first turn does not wait for the socket.
    again_.start(0);
    return conversation_.get();
  }
  void SetDeadline(int timeoutMs) { deadline_.start(timeoutMs); }
  bool Running() const { return conversation_ != nullptr; }

  void Stop() {
    deadline_.stop();
    again_.stop();
    // The notifier may be the sender of the signal being handled: it goes later.
    if (notifier_) {
      notifier_->setEnabled(false);
      notifier_.release()->deleteLater();
    }
    conversation_.reset();
  }

 private:
  void turn() {
    step_();
    if (conversation_ && conversation_->Queued()) again_.start(0);
  }

  Step step_;
  std::unique_ptr<Conversation> conversation_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer deadline_, again_;
};

}  // namespace

int ClipboardTransferMs(qint64 announcedBytes) {
  const qint64 ms = kClipboardTransferBaseMs + std::max<qint64>(announcedBytes, 0) / kClipboardBytesPerMs;
  return int(std::min<qint64>(ms, std::numeric_limits<int>::max()));
}

QString ClipboardTooLargeText(qint64 announcedBytes) {
  constexpr qint64 kMB = 1 << 20;
  return QStringLiteral(
             "A imagem da área de transferência é demasiado grande: o programa que a ocupa anuncia %1 MB, e "
             "o "
             "máximo é %2 MB.")
      .arg((announcedBytes + kMB - 1) / kMB)
      .arg(kMaxClipboardBytes / kMB);
}

struct TClipboardReader::Private {
  Finished finished;
  QString type;
  Conversation* conversation = nullptr;
  std::unique_ptr<Exchange> exchange;

  void finish(TClipboardRead read) {
    exchange->Stop();
    conversation = nullptr;
    // Last: the callback may start the next read.
    finished(read);
  }
  void step() {
    bool incremental = false;
    const Conversation::State state = conversation->Pump(&incremental);
    if (incremental) exchange->SetDeadline(ClipboardTransferMs(conversation->Announced()));
    if (state == Conversation::State::Waiting) return;
    TClipboardRead read;
    if (state == Conversation::State::TooLarge) {
      read.state = TClipboardState::Refused;
      read.error = ClipboardTooLargeText(conversation->Announced());
    } else if (state == Conversation::State::Done && type.isEmpty()) {
      // The owner's kinds: ask for the best picture among them.
      type = ChooseClipboardPictureType(conversation->TargetNames());
      if (!type.isEmpty()) {
        conversation->AskFor(type);
        return;
      }
    } else if (state == Conversation::State::Done) {
      read.state = TClipboardState::Picture;
      read.type = type;
      read.bytes = conversation->TakeData();
    }
    finish(std::move(read));
  }
};

TClipboardReader::TClipboardReader(Finished finished) : d_(std::make_unique<Private>()) {
  d_->finished = std::move(finished);
  d_->exchange = std::make_unique<Exchange>([d = d_.get()] { d->step(); },
                                            [d = d_.get()] {
                                              TClipboardRead read;
                                              read.state = TClipboardState::NoAnswer;
                                              d->finish(std::move(read));
                                            });
}

TClipboardReader::~TClipboardReader() = default;

bool TClipboardReader::Busy() const { return d_->exchange->Running(); }

bool TClipboardReader::Start(int timeoutMs) {
  if (Busy()) return false;
  d_->type.clear();
  d_->conversation = d_->exchange->Begin(timeoutMs);
  if (!d_->conversation) {
    d_->finish({});
    return true;
  }
  d_->conversation->AskTargets();
  return true;
}

struct TClipboardProbe::Private {
  Answered answered;
  Conversation* conversation = nullptr;
  std::unique_ptr<Exchange> exchange;

  void finish(TClipboardState state) {
    exchange->Stop();
    conversation = nullptr;
    answered(state);
  }
  void step() {
    const Conversation::State state = conversation->Pump();
    if (state == Conversation::State::Waiting) return;
    const bool picture = state == Conversation::State::Done &&
                         !ChooseClipboardPictureType(conversation->TargetNames()).isEmpty();
    finish(picture ? TClipboardState::Picture : TClipboardState::NoPicture);
  }
};

TClipboardProbe::TClipboardProbe(Answered answered) : d_(std::make_unique<Private>()) {
  d_->answered = std::move(answered);
  d_->exchange = std::make_unique<Exchange>([d = d_.get()] { d->step(); },
                                            [d = d_.get()] { d->finish(TClipboardState::NoAnswer); });
}

TClipboardProbe::~TClipboardProbe() = default;

void TClipboardProbe::Start(int timeoutMs) {
  d_->conversation = d_->exchange->Begin(timeoutMs);
  if (!d_->conversation) {
    d_->finish(TClipboardState::NoPicture);
    return;
  }
  d_->conversation->AskTargets();
}
