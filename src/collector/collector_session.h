// One run of the collector dialog, as the automation object's AddContent asks for it.
#pragma once

#include <string>

#include "ui/application.h"

namespace scoop::collector {

// Creates the dialog with app as its owner, fills it (the HTML tab, the text tab with the
// address lines, the title, the link list) and shows it modally; destroys it once closed.
// Throws when the dialog cannot be built or filled ("Text exceeds memo capacity"); the dialog
// is then left with app, which destroys it in its turn. Errors inside the dialog's handlers are
// shown by the dialog and do not reach the caller; when SCOOP_OUTCOME names a file, what the
// dialog did (stored or not, its entries, the errors it showed) is written there as it closes
// (dialog_outcome.h).
void RunCollectorDialog(ui::Application& app, const std::string& html, const std::string& info,
                        const std::string& links, const std::string& title);

}  // namespace scoop::collector
