#pragma once
// The door between a running main window and the command line of the same
// user on the same display: hide and show the main window around a capture,
// open a captured picture in a new tab. A local socket that only its user
// may open; pictures travel as PNG bytes, never as paths.
#include <QByteArray>
#include <QObject>
#include <memory>

class QLocalServer;
class QLocalSocket;
class TFormMain;

// The socket's path for this user and display.
QString InstanceChannelPath();

// The main window's side.
class TInstanceServer : public QObject {
  Q_OBJECT
 public:
  explicit TInstanceServer(TFormMain* form);
  ~TInstanceServer() override;
  // False when another main window already listens (it keeps the door).
  bool Listen();

 private:
  void serve(QLocalSocket* socket);
  TFormMain* form_;
  QLocalServer* server_;
};

// The command line's side; every call waits for the main window's answer.
class TInstanceClient {
 public:
  TInstanceClient();
  ~TInstanceClient();
  bool Connect();
  bool Connected() const;
  bool Hide();
  bool Show();
  bool Open(const QByteArray& png);

 private:
  bool request(const QByteArray& command, const QByteArray& payload = {});
  std::unique_ptr<QLocalSocket> socket_;
};
