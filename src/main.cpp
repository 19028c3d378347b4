#include "platform/app/Application.h"

int main(int argc, char** argv) { return kd::RunApplication(argc, argv); }
