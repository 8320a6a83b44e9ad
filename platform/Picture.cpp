#include "platform/Picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "platform/Bmp.h"
#include "platform/Error.h"
#include "platform/ImageReaderLimit.h"
#include "platform/PathText.h"

namespace {

// A picture file larger than this cannot hold a picture we would accept anyway.
constexpr qint64 kMaxPictureFileBytes = qint64(2) << 30;

// The kinds handed to Qt's readers (JPEG and run-length BMP never are).
// Everything else a Qt plugin might read (SVG, XPM, GIF...) is refused.
constexpr const char* kQtFormats[] = {"bmp", "png", "ico"};

// Watches the reads of a picture's bytes. Once *cancel turns true every read
// fails, so that Qt's readers end their decode at the next one; while
// `reporting`, each read reports the share of the bytes read so far.
struct TReadWatch {
  JpegProgress progress;
  const std::atomic<bool>* cancel = nullptr;
  bool reporting = false;
  qint64 total = 0, done = 0;
  int percent = -1;

  bool Cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
  void Read(qint64 bytes) {
    done += bytes;
    if (!reporting || !progress || total <= 0) return;
    // 100 belongs to the end of the decode, not to its last read.
    const int now = int(std::min<qint64>(99, done * 100 / total));
    if (now <= percent) return;
    percent = now;
    progress(TProgressStage::psRunning, now);
  }
};

// A file or buffer whose reads go through a TReadWatch.
template <class Device>
class TWatchedDevice : public Device {
 public:
  explicit TWatchedDevice(TReadWatch& watch) : watch_(watch) {}

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    if (watch_.Cancelled()) return -1;
    const qint64 n = Device::readData(data, maxSize);
    if (n > 0) watch_.Read(n);
    return n;
  }

 private:
  TReadWatch& watch_;
};

// Qt's readers report progress as they read; JPEG streams report their own.
void WatchProgress(QIODevice& device, TReadWatch& watch) {
  watch.total = device.size();
  watch.reporting = !IsJpegData(device.peek(3));
}

const QString& CancelledText() {
  static const QString text = QStringLiteral("A leitura da imagem foi cancelada.");
  return text;
}

// Why a file could not be opened, for the user.
QString OpenFailureText(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return QStringLiteral("o ficheiro não existe.");
    case EACCES:
    case EPERM: return QStringLiteral("não há permissão para o ler.");
    case EISDIR: return QStringLiteral("é uma pasta, não um ficheiro.");
    default: return QString::fromLocal8Bit(std::strerror(err));
  }
}

// All of a device's bytes, within the file size limit.
bool ReadAll(QIODevice& device, QByteArray* bytes, QString* error) {
  if (device.size() > kMaxPictureFileBytes)
    return Fail(error, QStringLiteral("O ficheiro é demasiado grande."));
  *bytes = device.readAll();
  if (bytes->size() != device.size() && !device.isSequential())
    return Fail(error, QStringLiteral("Não foi possível ler o ficheiro: %1").arg(device.errorString()));
  return true;
}

// Checks a BMP's headers before anything reads its pixels. Qt's reader
// paints the missing rows of a short uncompressed file with whatever memory
// held, and fills run-length pictures only where the codes reach, so those
// are decoded by us. Returns false with *error for a refused file; *image is
// set when the picture was decoded here.
bool PrepareBmp(QIODevice& device, QImage* image, QString* error) {
  TBmpHeader header;
  if (!ParseBmpHeader(device.peek(256), &header, error)) return false;
  const int64_t size = device.size();
  if (!PlausiblePictureSize(header.width * header.height, size - header.dataOffset))
    return Fail(error, ImplausibleSizeText(header.width, header.height));
  if (header.Uncompressed()) {
    if (size - header.dataOffset < header.PixelBytes())
      return Fail(error, QStringLiteral("O ficheiro está danificado: acaba antes do fim da imagem."));
    return true;
  }
  if (!header.RunLength()) return true;  // other compressions: Qt refuses them
  QByteArray bytes;
  return ReadAll(device, &bytes, error) && DecodeBmpRunLength(bytes, header, image, error);
}

quint32 Le32(const QByteArray& b, int at) {
  const auto* d = reinterpret_cast<const uchar*>(b.constData()) + at;
  return quint32(d[0]) | quint32(d[1]) << 8 | quint32(d[2]) << 16 | quint32(d[3]) << 24;
}
quint32 Be32(const QByteArray& b, int at) {
  const auto* d = reinterpret_cast<const uchar*>(b.constData()) + at;
  return quint32(d[0]) << 24 | quint32(d[1]) << 16 | quint32(d[2]) << 8 | quint32(d[3]);
}

// The size an icon's picture claims for itself: a PNG's IHDR, or the info
// header of a BMP without its file header (twice as high: colours, then
// the mask). False when the picture is neither.
bool IconPictureSize(const QByteArray& head, int64_t* width, int64_t* height) {
  static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
  if (head.size() >= 24 && head.startsWith(kPngSignature) && head.mid(12, 4) == "IHDR") {
    *width = Be32(head, 16);
    *height = Be32(head, 20);
    return true;
  }
  if (head.size() >= 12 && Le32(head, 0) >= 40) {
    *width = std::abs(int64_t(qint32(Le32(head, 4))));
    *height = std::abs(int64_t(qint32(Le32(head, 8)))) / 2;
    return true;
  }
  return false;
}

// An icon's directory gives each picture's size in one byte (0 standing for
// 256), and that is all Qt's reader tells before decoding: each picture's
// own header is checked against the limits first.
bool CheckIconPictures(QIODevice& device, QString* error) {
  constexpr int kHeaderBytes = 6, kEntryBytes = 16, kPictureHeadBytes = 24;
  const QByteArray head = device.peek(kHeaderBytes);
  if (head.size() < kHeaderBytes || head[0] || head[1] || (head[2] != 1 && head[2] != 2) || head[3])
    return true;
  const int count = uchar(head[4]) | uchar(head[5]) << 8;
  const QByteArray directory = device.peek(kHeaderBytes + kEntryBytes * count);
  const qint64 start = device.pos();
  bool ok = true;
  for (int i = 0; ok && kHeaderBytes + kEntryBytes * (i + 1) <= directory.size(); ++i) {
    const int entry = kHeaderBytes + kEntryBytes * i;
    const qint64 bytes = Le32(directory, entry + 8), offset = Le32(directory, entry + 12);
    if (!device.seek(start + offset)) continue;  // the reader refuses what is not there
    int64_t width = 0, height = 0;
    if (!IconPictureSize(device.read(kPictureHeadBytes), &width, &height)) continue;
    if (width * height > kMaxPicturePixels)
      ok = Fail(error, TooLargePictureText(width, height));
    else if (!PlausiblePictureSize(width * height, std::min(bytes, device.size() - offset)))
      ok = Fail(error, ImplausibleSizeText(width, height));
  }
  device.seek(start);
  return ok;
}

bool ReadWithQt(QIODevice& device, QImage* image, QString* error) {
  if (!CheckIconPictures(device, error)) return false;
  TImageReaderLimit limit;
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format();
  if (std::none_of(std::begin(kQtFormats), std::end(kQtFormats), [&](const char* f) { return format == f; }))
    return Fail(error,
                QStringLiteral("O ficheiro não é uma imagem num formato conhecido (JPEG, BMP, PNG ou ICO)."));
  const QSize claimed = reader.size();
  if (claimed.isValid()) {
    const int64_t pixels = int64_t(claimed.width()) * claimed.height();
    if (pixels > kMaxPicturePixels)
      return Fail(error, TooLargePictureText(claimed.width(), claimed.height()));
    if (!PlausiblePictureSize(pixels, device.size()))
      return Fail(error, ImplausibleSizeText(claimed.width(), claimed.height()));
  }
  *image = reader.read();
  if (image->isNull())
    return Fail(error,
                QStringLiteral("O ficheiro está danificado ou incompleto (%1).").arg(reader.errorString()));
  if (int64_t(image->width()) * image->height() > kMaxPicturePixels)
    return Fail(error, TooLargePictureText(image->width(), image->height()));
  return true;
}

}  // namespace

void TPicture::AssignBitmap(TBitmap bitmap) {
  kind_ = Kind::Bitmap;
  bitmap_ = std::move(bitmap);
  jpegBytes_ = QByteArray();
}

void TPicture::Clear() {
  kind_ = Kind::None;
  bitmap_ = TBitmap();
  jpegBytes_ = QByteArray();
}

bool TPicture::load(QIODevice& device, const JpegProgress& progress, QString* error,
                    const std::atomic<bool>* cancel) {
  const auto cancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };
  try {
    const QByteArray head = device.peek(3);
    if (IsJpegData(head)) {
      QByteArray bytes;
      if (!ReadAll(device, &bytes, error)) return cancelled() ? Fail(error, CancelledText()) : false;
      TBitmap decoded;
      if (!DecodeJpeg(bytes, &decoded, progress, error, cancel)) return false;
      kind_ = Kind::Jpeg;
      bitmap_ = std::move(decoded);
      jpegBytes_ = std::move(bytes);
      return true;
    }
    QImage image;
    const bool read = (!IsBmpData(head) || PrepareBmp(device, &image, error)) &&
                      (!image.isNull() || ReadWithQt(device, &image, error));
    // A cancelled read may leave a reader with a picture it believes whole.
    if (cancelled()) return Fail(error, CancelledText());
    if (!read) return false;
    TBitmap bitmap(std::move(image));
    if (bitmap.Image().isNull()) throw std::bad_alloc();
    AssignBitmap(std::move(bitmap));
    return true;
  } catch (const std::bad_alloc&) {
    return Fail(error, QStringLiteral("Memória insuficiente para abrir a imagem."));
  }
}

bool TPicture::LoadFromFile(const QString& path, const JpegProgress& progress, QString* error,
                            const std::atomic<bool>* cancel) {
  const QString shown = ElidedPath(path);
  const auto failOpen = [&](int err) {
    return Fail(error, QStringLiteral("Não foi possível abrir \"%1\": %2").arg(shown, OpenFailureText(err)));
  };
  if (!IsFaithfulPath(path)) return failOpen(ENOENT);
  // Non-blocking, so that opening a named pipe returns at once; the type is
  // then checked on what was actually opened.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failOpen(errno);
  struct stat st = {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return failOpen(EISDIR);
    return Fail(error, QStringLiteral("Não foi possível abrir \"%1\": não é um ficheiro normal.").arg(shown));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  TReadWatch watch{progress, cancel};
  TWatchedDevice<QFile> file(watch);
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return failOpen(EIO);
  }
  WatchProgress(file, watch);
  QString why;
  if (load(file, progress, &why, cancel)) return true;
  return Fail(error, QStringLiteral("\"%1\": %2").arg(shown, why));
}

bool TPicture::LoadFromData(const QByteArray& bytes, QString* error, const JpegProgress& progress,
                            const std::atomic<bool>* cancel) {
  TReadWatch watch{progress, cancel};
  TWatchedDevice<QBuffer> buffer(watch);
  buffer.setData(bytes);  // shares the bytes
  buffer.open(QIODevice::ReadOnly);
  WatchProgress(buffer, watch);
  return load(buffer, progress, error, cancel);
}

QByteArray TPicture::JpegData(QString* error) const {
  switch (kind_) {
    case Kind::Jpeg: return jpegBytes_;
    case Kind::Bitmap:
      if (!bitmap_.Empty()) return EncodeJpeg(bitmap_, kJpegQuality, error);
      [[fallthrough]];
    case Kind::None: break;
  }
  Fail(error, QStringLiteral("A imagem está vazia: não há nada para gravar."));
  return {};
}
