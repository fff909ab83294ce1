#include "platform/gui/memo.h"

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner), FLines(std::make_unique<TStringList>()), Lines(FLines.get()) {}

TMemo::~TMemo() = default;
