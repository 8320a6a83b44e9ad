// Reading another program's clipboard on a private connection, with our own
// deadline: Qt's clipboard asks synchronously and waits 5 s per question.
#include "platform/Clipboard.h"

#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <vector>

#include <poll.h>

#include "platform/x11/X11Connection.h"

namespace {

using Clock = std::chrono::steady_clock;

// Larger clipboard contents are refused rather than held.
constexpr qint64 kMaxClipboardBytes = qint64(1) << 30;

// One conversation with the clipboard's owner: a question (a target to
// convert to) and its answer, possibly in incremental parts.
class Conversation {
 public:
  enum class State { Idle, Waiting, Done, Refused };

  Conversation() : dpy_(XOpenDisplay(nullptr)) {
    if (!dpy_) return;
    window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy_, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
    targets_ = XInternAtom(dpy_, "TARGETS", False);
    incr_ = XInternAtom(dpy_, "INCR", False);
    property_ = XInternAtom(dpy_, "LUMEDA_CLIPBOARD", False);
  }
  ~Conversation() {
    if (!dpy_) return;
    XDestroyWindow(dpy_, window_);
    XCloseDisplay(dpy_);
  }
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  bool Connected() const { return dpy_ != nullptr; }
  int Fd() const { return ConnectionNumber(dpy_); }
  bool HasOwner() const { return XGetSelectionOwner(dpy_, clipboard_) != None; }

  void AskTargets() { Ask(targets_); }
  void AskFor(const QString& type) { Ask(XInternAtom(dpy_, type.toLatin1().constData(), False)); }

  // Handles what arrived so far. `progressed` tells whether a part of an
  // incremental answer came in.
  State Pump(bool* progressed = nullptr) {
    while (state_ == State::Waiting && XPending(dpy_)) {
      XEvent event;
      XNextEvent(dpy_, &event);
      if (event.type == SelectionNotify && event.xselection.requestor == window_ && !incremental_) {
        onAnswer(event.xselection);
      } else if (event.type == PropertyNotify && incremental_ && event.xproperty.window == window_ &&
                 event.xproperty.atom == property_ && event.xproperty.state == PropertyNewValue) {
        onPart();
        if (progressed) *progressed = true;
      }
    }
    return state_;
  }

  // The MIME type names of a TARGETS answer.
  QStringList TargetNames() const {
    std::vector<Atom> atoms(size_t(data_.size()) / sizeof(Atom));
    std::memcpy(atoms.data(), data_.constData(), atoms.size() * sizeof(Atom));
    QStringList names;
    if (atoms.empty()) return names;
    std::vector<char*> raw(atoms.size(), nullptr);
    if (XGetAtomNames(dpy_, atoms.data(), int(atoms.size()), raw.data())) {
      for (char* name : raw) {
        names << QString::fromLatin1(name);
        XFree(name);
      }
    }
    return names;
  }

  QByteArray TakeData() { return std::move(data_); }

 private:
  void Ask(Atom target) {
    data_.clear();
    incremental_ = false;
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
      // The owner sends the answer in parts, each after we delete the last.
      incremental_ = true;
      data_.clear();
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
  // one long each). False (and Refused) for a value we will not hold.
  bool readProperty(Atom* type) {
    long offset = 0;
    for (;;) {
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* value = nullptr;
      if (XGetWindowProperty(dpy_, window_, property_, offset, 1 << 20, False, AnyPropertyType, type, &format,
                             &items, &after, &value) != Success) {
        state_ = State::Refused;
        return false;
      }
      platform::x11::XPtr<unsigned char> owned(value);
      const qint64 itemBytes = format == 32 ? qint64(sizeof(long)) : format / 8;
      const qint64 bytes = qint64(items) * itemBytes;
      if (data_.size() + bytes > kMaxClipboardBytes) {
        state_ = State::Refused;
        return false;
      }
      if (value && bytes > 0) data_.append(reinterpret_cast<const char*>(value), qsizetype(bytes));
      if (after == 0 || format == 0) return true;
      offset += long(qint64(items) * (format / 8) / 4);
    }
  }

  Display* dpy_;
  ::Window window_ = 0;
  Atom clipboard_ = None, targets_ = None, incr_ = None, property_ = None;
  State state_ = State::Idle;
  bool incremental_ = false;
  QByteArray data_;
};

// Waits until the conversation is no longer Waiting or the deadline passes.
Conversation::State Await(Conversation& c, Clock::time_point* deadline, std::chrono::milliseconds patience) {
  for (;;) {
    bool progressed = false;
    const Conversation::State state = c.Pump(&progressed);
    if (progressed) *deadline = std::max(*deadline, Clock::now() + patience);
    if (state != Conversation::State::Waiting) return state;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    if (left <= 0) return state;
    pollfd fd = {c.Fd(), POLLIN, 0};
    ::poll(&fd, 1, int(left));
  }
}

}  // namespace

TClipboardRead ReadClipboardPicture(int timeoutMs) {
  TClipboardRead result;
  Conversation c;
  if (!c.Connected() || !c.HasOwner()) return result;
  const std::chrono::milliseconds patience(timeoutMs);
  Clock::time_point deadline = Clock::now() + patience;
  c.AskTargets();
  Conversation::State state = Await(c, &deadline, patience);
  if (state == Conversation::State::Waiting) result.state = TClipboardState::NoAnswer;
  if (state != Conversation::State::Done) return result;
  const QString type = ChooseClipboardPictureType(c.TargetNames());
  if (type.isEmpty()) return result;
  c.AskFor(type);
  state = Await(c, &deadline, patience);
  if (state == Conversation::State::Waiting) result.state = TClipboardState::NoAnswer;
  if (state != Conversation::State::Done) return result;
  result.state = TClipboardState::Picture;
  result.type = type;
  result.bytes = c.TakeData();
  return result;
}

struct TClipboardProbe::Private {
  Answered answered;
  std::unique_ptr<Conversation> conversation;
  std::unique_ptr<QSocketNotifier> notifier;
  QTimer deadline;

  // The notifier may be the sender of the signal being handled: it goes later.
  void dropNotifier() {
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
  }
  void finish(TClipboardState state) {
    deadline.stop();
    dropNotifier();
    conversation.reset();
    answered(state);
  }
  void pump() {
    const Conversation::State state = conversation->Pump();
    if (state == Conversation::State::Waiting) return;
    const bool picture = state == Conversation::State::Done &&
                         !ChooseClipboardPictureType(conversation->TargetNames()).isEmpty();
    finish(picture ? TClipboardState::Picture : TClipboardState::NoPicture);
  }
};

TClipboardProbe::TClipboardProbe(Answered answered) : d_(std::make_unique<Private>()) {
  d_->answered = std::move(answered);
  d_->deadline.setSingleShot(true);
  QObject::connect(&d_->deadline, &QTimer::timeout, [d = d_.get()] { d->finish(TClipboardState::NoAnswer); });
}

TClipboardProbe::~TClipboardProbe() { d_->dropNotifier(); }

void TClipboardProbe::Start(int timeoutMs) {
  d_->deadline.stop();
  d_->dropNotifier();
  d_->conversation = std::make_unique<Conversation>();
  Conversation& c = *d_->conversation;
  if (!c.Connected() || !c.HasOwner()) {
    d_->finish(TClipboardState::NoPicture);
    return;
  }
  c.AskTargets();
  d_->notifier = std::make_unique<QSocketNotifier>(c.Fd(), QSocketNotifier::Read);
  QObject::connect(d_->notifier.get(), &QSocketNotifier::activated, [d = d_.get()] { d->pump(); });
  d_->deadline.start(timeoutMs);
}
