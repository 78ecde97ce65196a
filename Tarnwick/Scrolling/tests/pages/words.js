// Deterministic filler text: the same words in the same order on every load, no two
// paragraphs alike, so that no stretch of a page repeats another.
function wordsFrom(seed) {
  const vocabulary = ("river stone harbour lantern copper meadow signal winter orchard ledger compass " +
    "thread beacon valley furnace quarry tidal marble hollow garnet willow saddle cobalt ember " +
    "granite ferry thistle bramble cinder falcon pewter walnut heron juniper basalt sorrel").split(" ");
  let state = seed >>> 0;
  return (count) => {
    const out = [];
    for (let i = 0; i < count; ++i) {
      state = (Math.imul(state, 1103515245) + 12345) >>> 0;
      out.push(vocabulary[(state >>> 16) % vocabulary.length]);
    }
    return out;
  };
}

function sentence(next, length) {
  const w = next(length);
  w[0] = w[0][0].toUpperCase() + w[0].slice(1);
  return w.join(" ") + ".";
}
