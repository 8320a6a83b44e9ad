#pragma once
#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QTextEdit;

// The web address the about window shows and opens.
inline const QString ProductWebAddress = QStringLiteral("https://lumeda.example/captura");

// The about window: names the product, explains the tool bar icons and the
// automatic file names, and links to the product's web site.
class TFormSobre : public QDialog {
  Q_OBJECT
 public:
  explicit TFormSobre(QWidget* parent = nullptr);

  QLabel* Label13;  // product name
  QLabel* Label14;  // maker's notice
  QLabel* Label15;  // web address, opens it when clicked
  QTextEdit* Memo1;
  QPushButton* BitBtn1;  // "Fechar"

  // The legend, top to bottom, left column then right: the icon picture and
  // the text beside it.
  struct LegendRow {
    QLabel* picture;
    QLabel* text;
    int imageIndex;
  };
  QList<LegendRow> Legend;

  void BitBtn1Click();
  void Label15Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

extern TFormSobre* FormSobre;
