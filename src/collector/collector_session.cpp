/*
 * Fills a PreviewForm with the page's texts and shows it modally. Once it closes, the errors the
 * application displayed in the meantime are added to the form's outcome, which is then reported.
 */
#include "collector/collector_session.h"

#include "collector/dialog_outcome.h"
#include "collector/preview_form.h"
#include "platform/code_page.h"

namespace scoop::collector {

void RunCollectorDialog(ui::Application& app, const std::string& html, const std::string& info,
                        const std::string& links, const std::string& title) {
  auto* form = app.CreateForm<PreviewForm>();
  form->HtmlMemo->SetText(html);
  form->TextMemo->SetText(info);
  form->TitleEdit->SetText(title);
  form->LinkUrls().SetText(links);
  // Cleared first, so that ShownErrors afterwards holds only what this dialog showed.
  app.ClearShownErrors();
  form->ShowModal();
  DialogOutcome outcome = form->Outcome();
  for (const auto& error : app.ShownErrors()) outcome.errors.push_back(platform::AnsiToUtf8(error));
  app.DestroyForm(form);
  ReportDialogOutcome(outcome);
}

}  // namespace scoop::collector
