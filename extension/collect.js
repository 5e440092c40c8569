// Runs inside the page (injected by the background with scripting.executeScript), after the
// page's own scripts have run. It must stay self-contained: the browser copies the function's
// source into the page, not its surroundings.
//
// It gives back what the collector needs: the page serialized with its doctype, pictures as the
// reader sees them (lazy ones made real), page scripts removed from the copy; the address and
// title; every resource the page uses (pictures, CSS backgrounds, stylesheets, fonts, from the
// document and the resource timing); its links. With selectionOnly and a selection, only the
// selected part, wrapped in a small document of its own.

/* exported collectPage */
function collectPage(selectionOnly) {
  const base = document.baseURI;
  const web = (u) => /^https?:/i.test(u);
  // An absolute address without its fragment, or null for something that is not an address.
  const absolute = (u) => {
    if (!u) return null;
    try {
      const url = new URL(u, base);
      url.hash = "";
      return url.href;
    } catch (e) {
      return null;
    }
  };
  const resources = new Set();
  const addResource = (u) => {
    const a = absolute(u);
    if (a && web(a)) resources.add(a);
  };

  // Attributes where lazy-loading scripts keep the real picture until it scrolls into view.
  const kLazyAttributes = ["data-src", "data-lazy-src", "data-original", "data-lazy", "data-echo", "data-url"];
  const kLazySrcsets = ["data-srcset", "data-lazy-srcset"];
  const firstCandidate = (srcset) => (srcset || "").trim().split(/\s+/)[0] || "";

  // The picture a live <img> stands for: the one the browser shows, else the one a lazy loader
  // would show, else what its attributes name.
  const pictureOf = (img) => {
    const current = img.currentSrc || "";
    if (current && !current.startsWith("data:") && img.complete && img.naturalWidth > 0) {
      return absolute(current);
    }
    for (const name of kLazyAttributes) {
      const v = img.getAttribute(name);
      if (v && !v.startsWith("data:")) return absolute(v);
    }
    for (const name of kLazySrcsets) {
      const v = firstCandidate(img.getAttribute(name));
      if (v && !v.startsWith("data:")) return absolute(v);
    }
    if (current && !current.startsWith("data:")) return absolute(current);
    const src = img.getAttribute("src");
    if (src && !src.startsWith("data:")) return absolute(src);
    const candidate = firstCandidate(img.getAttribute("srcset"));
    if (candidate) return absolute(candidate);
    return src ? src : null;  // a data: picture stays as it is
  };

  const urlsInCss = (text) => {
    const out = [];
    const re = /url\(\s*(['"]?)([^'")]+)\1\s*\)/g;
    let m;
    while ((m = re.exec(text || "")) !== null) out.push(m[2]);
    return out;
  };

  // The copy lives in a document of its own, which loads nothing and runs nothing.
  const inert = document.implementation.createHTMLDocument("");
  const selection = window.getSelection();
  const ranges = [];
  if (selectionOnly && selection && !selection.isCollapsed) {
    for (let i = 0; i < selection.rangeCount; i++) ranges.push(selection.getRangeAt(i));
  }
  let root;
  let liveElements;
  if (ranges.length > 0) {
    root = inert.createElement("div");
    for (const range of ranges) root.appendChild(inert.importNode(range.cloneContents(), true));
    liveElements = (selector) =>
      Array.from(document.querySelectorAll(selector)).filter((e) => ranges.some((r) => r.intersectsNode(e)));
  } else {
    root = inert.importNode(document.documentElement, true);
    liveElements = (selector) => Array.from(document.querySelectorAll(selector));
  }

  // Pictures: each copy gets the picture its live original shows, as a plain src.
  const liveImages = liveElements("img");
  const copyImages = Array.from(root.querySelectorAll("img"));
  const paired = liveImages.length === copyImages.length;
  copyImages.forEach((copy, i) => {
    const picture = paired ? pictureOf(liveImages[i]) : absolute(copy.getAttribute("src"));
    if (picture) {
      copy.setAttribute("src", picture);
      if (web(picture)) resources.add(picture);
    }
    for (const name of ["srcset", "sizes", "loading", ...kLazyAttributes, ...kLazySrcsets]) {
      copy.removeAttribute(name);
    }
  });
  // <source> elements would override the chosen src when the stored page is shown.
  for (const source of root.querySelectorAll("picture > source")) source.remove();

  // Page scripts go; so do handlers in attributes and script addresses.
  for (const script of root.querySelectorAll("script, link[rel~='modulepreload'], link[as='script']")) {
    script.remove();
  }
  for (const element of root.querySelectorAll("*")) {
    for (const attribute of Array.from(element.attributes)) {
      const name = attribute.name.toLowerCase();
      if (name.startsWith("on")) element.removeAttribute(attribute.name);
      else if ((name === "href" || name === "src" || name === "action") &&
               /^\s*javascript:/i.test(attribute.value)) {
        element.setAttribute(attribute.name, "#");
      }
    }
  }

  // The copy reaches the collector as Unicode text, whatever the page was encoded in.
  for (const meta of root.querySelectorAll("meta[charset]")) meta.setAttribute("charset", "utf-8");
  for (const meta of root.querySelectorAll("meta[http-equiv]")) {
    if (meta.getAttribute("http-equiv").toLowerCase() === "content-type") {
      meta.setAttribute("content", "text/html; charset=utf-8");
    }
  }

  // Addresses in the copy made absolute, so they match the resources fetched for them.
  for (const link of root.querySelectorAll("link[href]")) {
    const a = absolute(link.getAttribute("href"));
    if (a) link.setAttribute("href", a);
  }
  for (const anchor of root.querySelectorAll("a[href], area[href]")) {
    const href = anchor.getAttribute("href");
    if (!href.startsWith("#") && !/^\s*javascript:/i.test(href)) {
      try {
        anchor.setAttribute("href", new URL(href, base).href);
      } catch (e) {
        // an address the browser cannot read stays as written
      }
    }
  }
  for (const element of root.querySelectorAll("[style*='url(']")) {
    let style = element.getAttribute("style");
    for (const u of urlsInCss(style)) {
      const a = absolute(u);
      if (a && web(a)) {
        style = style.split(u).join(a);
        resources.add(a);
      }
    }
    element.setAttribute("style", style);
  }
  for (const element of root.querySelectorAll("[background]")) {
    const a = absolute(element.getAttribute("background"));
    if (a && web(a)) {
      element.setAttribute("background", a);
      resources.add(a);
    }
  }

  // CSS backgrounds as the browser computed them (bounded, for very large pages).
  const kMaxStyled = 20000;
  const styled = liveElements("*").slice(0, kMaxStyled);
  for (const element of styled) {
    const style = getComputedStyle(element);
    for (const value of [style.backgroundImage, style.listStyleImage, style.borderImageSource]) {
      if (value && value !== "none") urlsInCss(value).forEach(addResource);
    }
  }

  // Stylesheets with their imports, and what the browser loaded for the page's looks: pictures,
  // stylesheets, fonts. A selection keeps the page's stylesheets, so it needs them and what they
  // load, but not the pictures of the rest of the page.
  const visit = (sheet, depth) => {
    if (!sheet || depth > 8) return;
    if (sheet.href) addResource(sheet.href);
    let rules = [];
    try {
      rules = Array.from(sheet.cssRules || []);
    } catch (e) {
      return;  // a sheet of another origin keeps its rules to itself
    }
    for (const rule of rules) {
      if (rule.styleSheet) visit(rule.styleSheet, depth + 1);
    }
  };
  for (const sheet of Array.from(document.styleSheets)) visit(sheet, 0);
  const kLooks = ranges.length > 0
    ? new Set(["css", "link"])
    : new Set(["img", "image", "css", "link", "input", "video", "audio", "track"]);
  for (const entry of performance.getEntriesByType("resource")) {
    if (kLooks.has(entry.initiatorType)) addResource(entry.name);
  }
  if (ranges.length === 0) {
    for (const icon of document.querySelectorAll("link[rel~='icon'][href]")) addResource(icon.href);
  }

  const links = new Set();
  const liveLinks = ranges.length > 0 ? liveElements("a[href], area[href]") : Array.from(document.links);
  for (const anchor of liveLinks) {
    if (/^(https?|ftp|mailto):/i.test(anchor.href)) links.add(anchor.href);
  }

  let html;
  if (ranges.length === 0) {
    const doctype = document.doctype ? new XMLSerializer().serializeToString(document.doctype) + "\n" : "";
    html = doctype + root.outerHTML;
  } else {
    // The selection in a page of its own, with the page's stylesheets.
    const head = ["<meta charset=\"utf-8\">", "<title></title>"];
    for (const link of document.querySelectorAll("link[rel~='stylesheet'][href]")) {
      head.push("<link rel=\"stylesheet\" href=\"" + link.href.replace(/"/g, "&quot;") + "\">");
    }
    const titled = inert.createElement("title");
    titled.textContent = document.title;
    head[1] = titled.outerHTML;
    html = "<!DOCTYPE html>\n<html><head>" + head.join("") + "</head><body>" + root.innerHTML + "</body></html>";
  }

  return {
    url: location.href,
    title: document.title,
    selection: ranges.length > 0,
    html,
    links: Array.from(links),
    resources: Array.from(resources),
  };
}
