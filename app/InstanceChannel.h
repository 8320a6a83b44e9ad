#pragma once
// The door between a running main window (or the resident instance) and the
// command line of the same user on the same display: hide and show the main
// window around a capture, open a captured picture in a new tab, make the
// command line's capture here (app/ResidentClient.h). A local socket in a folder only its
// user may enter, and both ends check that the other runs as that user;
// pictures travel as PNG bytes, never as paths.
#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <map>
#include <memory>

#include "app/CommandLine.h"
#include "platform/Jpeg.h"

class QLocalServer;
class QLocalSocket;
class TFormMain;

// The socket's path for this user and display, in a folder of this user's
// alone (created when `create`). An empty path means there is no safe place:
// then no main window is reachable, and `error` says why when something else
// holds the place.
struct TChannelPlace {
  QString path;
  QString error;
};
TChannelPlace InstanceChannelPlace(bool create);
// The path when the place is safe; empty otherwise.
QString InstanceChannelPath();

// The main window's side.
class TInstanceServer : public QObject {
  Q_OBJECT
 public:
  // What clients may take of the window: open connections, a request line,
  // and time without a byte before a connection is closed.
  static constexpr int kMaxConnections = 16;
  static constexpr int kMaxLineBytes = 64;
  static constexpr int kIdleTimeoutMs = 10000;
  // Largest capture request (its arguments).
  static constexpr int kMaxCaptureRequestBytes = 64 * 1024;
  // What all connections together may make the window hold of what they
  // announce: one picture of the largest size (its PNG bytes are fewer) and
  // a little more. An announcement past what is left is refused before a
  // byte of it is read; beyond that, Qt keeps at most kReadBufferBytes of
  // each connection unread.
  static constexpr qint64 kMaxHeldBytes = kMaxPicturePixels * 4 + (qint64(1) << 20);
  static constexpr qint64 kReadBufferBytes = 64 * 1024;

  explicit TInstanceServer(TFormMain* form);
  ~TInstanceServer() override;
  // False when another main window already listens (it keeps the door), or
  // when the place is not safe: then *error says why.
  bool Listen(QString* error = nullptr);
  int Connections() const { return int(connections_.size()); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A connection: when it last sent something; the request whose payload is
  // coming, so much of it as came and its announced size (held against
  // kMaxHeldBytes until answered); whether its requests are being served.
  struct TConnection {
    QElapsedTimer quiet;
    QByteArray line, payload;
    qint64 announced = 0;
    bool serving = false;
  };
  void accept(QLocalSocket* socket);
  void serve(QLocalSocket* socket);
  void drop(QLocalSocket* socket);
  // Answers "error" and drops the connection.
  void refuse(QLocalSocket* socket);
  // Forgets the connection and lets go of what it held; false when it was not known.
  bool remove(QLocalSocket* socket);
  void release(QLocalSocket* socket);
  void sweep();
  bool formBusy() const;
  void openWaiting();
  // A request line and its payload; false while incomplete or once dropped.
  bool readRequest(QLocalSocket* socket, QByteArray* line, QByteArray* payload);
  bool answer(QLocalSocket* socket, const QByteArray& line, const QByteArray& payload);
  // Served captures (app/InstanceChannelCapture.cpp): taken, told to go, then
  // run from the event loop, one at a time.
  void takeCapture(QLocalSocket* socket, const QByteArray& words);
  void startCapture(QLocalSocket* socket);
  void runCapture();
  void forget(QLocalSocket* socket);
  TFormMain* form_;
  QLocalServer* server_;
  std::map<QLocalSocket*, TConnection> connections_;
  // What the connections' announced payloads hold together.
  qint64 held_ = 0;
  QTimer sweeper_;
  // Pictures that came while the user was busy with a command or a dialog.
  std::deque<QImage> waiting_;
  QTimer waitTimer_;
  // Capture requests taken and not yet told to go.
  std::map<QLocalSocket*, TCliRequest> requests_;
  // The served capture: told to go, then running; its connection, null once
  // that has gone (then its overlays close).
  enum class TCapture { None, Waiting, Running } capture_ = TCapture::None;
  QPointer<QLocalSocket> captureClient_;
};

// The command line's side; every call waits for the main window's answer.
class TInstanceClient {
 public:
  enum class TFound { None, Connected, NoAnswer };
  TInstanceClient();
  ~TInstanceClient();
  // None when no main window of this user runs; NoAnswer when one holds the
  // door but does not let us in.
  TFound Connect();
  // Whether Connect found a main window that let us in.
  bool Found() const { return found_ == TFound::Connected; }
  bool Hide();
  bool Show();
  bool Open(const QByteArray& png);

 private:
  bool connected() const;
  bool request(const QByteArray& command, const QByteArray& payload = {});
  std::unique_ptr<QLocalSocket> socket_;
  TFound found_ = TFound::None;
};
