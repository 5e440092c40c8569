// AddContent with the page of C:\Pages\Walk, as a browser hands it over: the HTML source, the
// page's address and a cached picture's address, its links and its title. The dialog runs with
// the scripted user the environment names (SCOOP_HEADLESS, SCOOP_SCRIPT).
function ReadText(path) {
  var fso = new ActiveXObject("Scripting.FileSystemObject");
  var file = fso.OpenTextFile(path, 1);
  var text = file.ReadAll();
  file.Close();
  return text;
}

try {
  var html = ReadText("C:\\Pages\\Walk\\index.htm");
  var info = ReadText("C:\\Pages\\Walk\\info.txt");
  var links = ReadText("C:\\Pages\\Walk\\links.txt");
  var scoop = new ActiveXObject("IEScoop.IEScoop");
  scoop.AddContent(html, info, links, "A walk in the hills");
  WScript.Echo("OK AddContent");
} catch (e) {
  WScript.Echo("FAIL AddContent " + e.number + " " + e.description);
  WScript.Quit(1);
}
