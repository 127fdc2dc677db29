#include "grab/EnumQiangPage.h"

// Placeholder until the enumerated-grab page lands.
EnumQiangPage::EnumQiangPage(QWidget* parent) : QWidget(parent) {}
