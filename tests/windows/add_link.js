// AddLink through late binding, as a page's script calls it. Wine's cscript ends with 0 even
// when a script fails, so every outcome is printed and the caller checks the lines.
try {
  var scoop = new ActiveXObject("IEScoop.IEScoop");
  scoop.AddLink("http://example.com/walks/more.htm", "More walks");
  WScript.Echo("OK AddLink");
} catch (e) {
  WScript.Echo("FAIL AddLink " + e.number + " " + e.description);
  WScript.Quit(1);
}
