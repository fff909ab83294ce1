#include "platform/gui/form.h"

// The owned controls go while the form is still whole, so that each can leave it.
TCustomForm::~TCustomForm() { DestroyComponents(); }
