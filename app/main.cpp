#include "ToolApp.h"

int main(int argc, char** argv) {
    CToolApp app(argc, argv);
    app.InitInstance();
    return app.ExitInstance();
}
