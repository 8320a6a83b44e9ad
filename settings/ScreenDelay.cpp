#include "settings/ScreenDelay.h"

TFormConfig* FormConfig = nullptr;

TFormConfig::TFormConfig(QWidget* parent) : QDialog(parent) {
  setObjectName("FormConfig");
  setWindowTitle("Lumeda Captura | Configuração");
}
