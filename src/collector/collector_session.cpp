#include "collector/collector_session.h"

#include "collector/preview_form.h"

namespace scoop {

void RunCollectorDialog(ui::Application& app, const std::string& html, const std::string& info,
                        const std::string& links, const std::string& title) {
  auto* form = app.CreateForm<PreviewForm>();
  form->HtmlMemo->SetText(html);
  form->TextMemo->SetText(info);
  form->TitleEdit->SetText(title);
  form->LinkUrls().SetText(links);
  form->ShowModal();
  app.DestroyForm(form);
}

}  // namespace scoop
