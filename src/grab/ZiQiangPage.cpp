#include "grab/ZiQiangPage.h"

// Placeholder until the custom-link page lands.
ZiQiangPage::ZiQiangPage(QWidget* parent) : QWidget(parent) {}
