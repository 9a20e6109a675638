// The site's one script, in place of the template's (which loads its helpers from the network):
// fills the sidebar's table of contents from the page's section headings.
document.addEventListener("DOMContentLoaded", function () {
  var toc = document.getElementById("toc");
  if (!toc) return;
  var heads = document.querySelectorAll("main h2");
  var list = document.createElement("ul");
  list.className = "nav nav-pills flex-column";
  heads.forEach(function (h) {
    if (h.hasAttribute("data-toc-skip")) return;
    var id = h.id || (h.parentElement && h.parentElement.id);
    if (!id) return;
    var a = document.createElement("a");
    a.className = "nav-link";
    a.href = "#" + id;
    a.textContent = h.textContent;
    var li = document.createElement("li");
    li.className = "nav-item";
    li.appendChild(a);
    list.appendChild(li);
  });
  if (list.children.length) toc.appendChild(list);
});
