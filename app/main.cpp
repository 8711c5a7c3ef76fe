// The updater's entry point: it reads no command line.

#include "app/settings.h"
#include "ui/application.h"
#include "ui/main_form.h"

int main(int /*argc*/, char** argv) {
  TApplication application(argv[0] != nullptr ? argv[0] : "korvel-updater");
  application.Title = kApplicationTitle;
  application.CreateForm<TMainForm>();
  application.Run();
  return 0;
}
