// Writes the page's layout into its root element once it has loaded, for the test that
// renders the whole page beside a browser window showing it: the full height (the body's,
// which has no margin on these pages, so that it does not grow with the window as the root's
// would), and the boxes of animated elements (class "moving"), which differ from one picture
// to the next.
window.addEventListener("load", () => {
  const root = document.documentElement;
  root.dataset.height = String(document.body.scrollHeight);
  root.dataset.moving = [...document.querySelectorAll(".moving")]
    .map((e) => {
      const r = e.getBoundingClientRect();
      return [r.left + scrollX, r.top + scrollY, r.width, r.height].map(Math.round).join(",");
    })
    .join(";");
});
