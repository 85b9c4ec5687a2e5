#pragma once
// The application object: runs the main dialog and ends with it.

#include "platform/Application.h"

class CTapdeckApp : public platform::Application {
public:
    CTapdeckApp();
    bool InitInstance() override;
};

extern CTapdeckApp theApp;
