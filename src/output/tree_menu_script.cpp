// The tree-menu library of the result browser, kept in the core so that every
// result folder gets its own copy and the pages need no other file: the tree
// code ("ftiens4.js") and the browser check ("ua.js") that the tree page loads.
#include "output/result_pages.h"

// Holds the script that turns a tree of folder and document nodes into a clickable menu. The
// navigation script builds the nodes first; initializeDocument then numbers them, decides which
// folders are open, adds the style sheet, draws the nodes recursively and puts back the highlight.
// Clicks go through treeSetOpen and treeHighlight, which change the node, update the page and save
// the state. The second string sets one variable that initializeDocument reads before it draws
// anything.
const char tree_menu_library[] = R"js(// Tree menu of the Kavrelin result browser.
//
// The navigation-tree script of a result folder describes the tree with
//   foldersTree = gFld(title, link)             the root folder
//   auxN = insFld(parent, gFld(title, link))    a folder under parent
//   insDoc(parent, gLnk(flags, title, link))    a document under parent
// and the tree page draws it with initializeDocument(). Titles are HTML (the
// writer escapes names); a link opens in the frame that the flags of gLnk
// name: R the result frame, B a new window, T the whole window, S this frame.
// Options, set by the navigation-tree script:
//   USETEXTLINKS   1: a folder's title opens its link; 0: only its box acts
//   STARTALLOPEN   1: every folder starts open; 0: only the root
//   WRAPTEXT       1: long titles wrap; 0: they stay on one line
//   PRESERVESTATE  1: open folders and the highlight survive a reload
//   HIGHLIGHT      1: the entry last clicked is highlighted
//   ICONPATH       folder of icon images; the icons are drawn here instead

var USETEXTLINKS = 0;
var STARTALLOPEN = 0;
var WRAPTEXT = 0;
var PRESERVESTATE = 0;
var HIGHLIGHT = 0;
var ICONPATH = '';
var foldersTree = null;

// The latest folder of each level. Declared so that an entry written before
// any folder of its level hangs under the root instead of stopping the script.
var aux1, aux2, aux3, aux4, aux5, aux6, aux7, aux8, aux9, aux10, aux11, aux12;

var treeTargets = { R: 'basefrm', B: '_blank', T: '_top', S: '_self' };
var treeNodes = [];
var treeHighlighted = null;

function TreeNode(isFolder, title, link, target) {
  this.isFolder = isFolder;
  this.title = title == null ? '' : String(title);
  this.link = link == null ? '' : String(link);
  this.target = target;
  this.children = [];
  this.parent = null;
  this.isOpen = false;
  this.id = -1;
  this.label = null;
  this.toggle = null;
  this.icon = null;
  this.childBox = null;
}

function gFld(title, link) {
  return new TreeNode(true, title, link, 'basefrm');
}

function gLnk(flags, title, link) {
  var target = 'basefrm';
  var text = flags == null ? '' : String(flags);
  for (var i = 0; i < text.length; i++) {
    var named = treeTargets[text.charAt(i).toUpperCase()];
    if (named) { target = named; break; }
  }
  return new TreeNode(false, title, link, target);
}

function treeAppend(parent, child) {
  if (!parent || !parent.isFolder) parent = foldersTree;
  if (child && parent && parent !== child) {
    child.parent = parent;
    parent.children.push(child);
  }
  return child;
}

function insFld(parent, folder) { return treeAppend(parent, folder); }
function insDoc(parent, doc) { return treeAppend(parent, doc); }

function treeStateKey() {
  return 'kavrelinTree:' + window.location.pathname;
}

function treeLoadState() {
  try {
    var text = window.sessionStorage.getItem(treeStateKey());
    return text ? JSON.parse(text) : null;
  } catch (e) {
    return null;   // storage may be refused for local files
  }
}

function treeSaveState() {
  if (!PRESERVESTATE) return;
  var open = [];
  for (var i = 0; i < treeNodes.length; i++)
    if (treeNodes[i].isFolder && treeNodes[i].isOpen) open.push(i);
  var state = { open: open, highlight: treeHighlighted ? treeHighlighted.id : -1 };
  try {
    window.sessionStorage.setItem(treeStateKey(), JSON.stringify(state));
  } catch (e) {
  }
}

function treeNumber(node) {
  node.id = treeNodes.length;
  treeNodes.push(node);
  for (var i = 0; i < node.children.length; i++) treeNumber(node.children[i]);
}

var svgNamespace = 'http://www.w3.org/2000/svg';

function treeIcon(node) {
  var svg = document.createElementNS(svgNamespace, 'svg');
  svg.setAttribute('width', '16');
  svg.setAttribute('height', '16');
  svg.setAttribute('viewBox', '0 0 16 16');
  var shape = document.createElementNS(svgNamespace, 'path');
  if (node.isFolder) {
    shape.setAttribute('d', node.isOpen ? 'M1 4h5l1 1h7v2H4L1 13z M4 7h11l-3 6H1z' : 'M1 3h5l1 2h8v8H1z');
    shape.setAttribute('fill', node.isOpen ? '#f5d76e' : '#e8c14a');
  } else {
    shape.setAttribute('d', 'M3 1h7l3 3v11H3z M10 1v3h3');
    shape.setAttribute('fill', '#ffffff');
  }
  shape.setAttribute('stroke', '#7a7a7a');
  shape.setAttribute('stroke-width', '1');
  svg.appendChild(shape);
  return svg;
}

function treeShow(node) {
  if (!node.isFolder) return;
  node.childBox.style.display = node.isOpen ? '' : 'none';
  node.toggle.textContent = node.children.length ? (node.isOpen ? '\u2212' : '+') : '';
  var icon = treeIcon(node);
  node.icon.parentNode.replaceChild(icon, node.icon);
  node.icon = icon;
}

function treeSetOpen(node, open) {
  if (!node.isFolder || node.isOpen === open) return;
  node.isOpen = open;
  treeShow(node);
  treeSaveState();
}

function treeHighlight(node) {
  if (!HIGHLIGHT) return;
  if (treeHighlighted) treeHighlighted.label.className = treeHighlighted.label.className.replace(/ treeHighlight/g, '');
  treeHighlighted = node;
  node.label.className += ' treeHighlight';
  treeSaveState();
}

function treeDraw(node, depth) {
  var box = document.createElement('div');
  box.className = node.isFolder ? 'treeFolder' : 'treeDoc';
  box.setAttribute('data-tree-id', String(node.id));

  var table = document.createElement('table');
  table.setAttribute('border', '0');
  table.setAttribute('cellspacing', '0');
  table.setAttribute('cellpadding', '0');
  var row = table.insertRow(-1);
  var indent = row.insertCell(-1);
  indent.style.width = String(16 * depth) + 'px';

  var toggleCell = row.insertCell(-1);
  toggleCell.style.width = '14px';
  if (node.isFolder) {
    node.toggle = document.createElement('span');
    node.toggle.className = 'treeToggle';
    node.toggle.onclick = function () { treeSetOpen(node, !node.isOpen); return false; };
    toggleCell.appendChild(node.toggle);
  }

  var iconCell = row.insertCell(-1);
  node.icon = treeIcon(node);
  iconCell.appendChild(node.icon);
  if (node.isFolder) iconCell.onclick = function () { treeSetOpen(node, !node.isOpen); };

  var textCell = row.insertCell(-1);
  textCell.className = 'treeText';
  if (node.link && (!node.isFolder || USETEXTLINKS)) {
    node.label = document.createElement('a');
    node.label.href = node.link;
    node.label.target = node.target;
    node.label.onclick = function () {
      treeHighlight(node);
      if (node.isFolder) treeSetOpen(node, true);
      return true;   // the browser follows the link
    };
  } else {
    node.label = document.createElement('span');
    node.label.onclick = function () {
      treeHighlight(node);
      if (node.isFolder) treeSetOpen(node, !node.isOpen);
    };
  }
  node.label.className = 'treeLabel';
  node.label.innerHTML = node.title;
  textCell.appendChild(node.label);
  box.appendChild(table);

  if (node.isFolder) {
    node.childBox = document.createElement('div');
    for (var i = 0; i < node.children.length; i++) node.childBox.appendChild(treeDraw(node.children[i], depth + 1));
    box.appendChild(node.childBox);
    treeShow(node);
  }
  return box;
}

function initializeDocument() {
  if (typeof treeMenuSupported !== 'undefined' && !treeMenuSupported) return;
  if (!foldersTree) return;

  treeNodes = [];
  treeHighlighted = null;
  treeNumber(foldersTree);
  var state = PRESERVESTATE ? treeLoadState() : null;
  for (var i = 0; i < treeNodes.length; i++) treeNodes[i].isOpen = STARTALLOPEN ? true : false;
  foldersTree.isOpen = true;
  if (state && state.open) {
    for (var j = 0; j < treeNodes.length; j++) treeNodes[j].isOpen = false;
    for (var k = 0; k < state.open.length; k++)
      if (treeNodes[state.open[k]]) treeNodes[state.open[k]].isOpen = true;
  }

  var style = document.createElement('style');
  style.textContent =
    '.treeMenu td { vertical-align: top; }\n' +
    '.treeText { white-space: ' + (WRAPTEXT ? 'normal' : 'nowrap') + '; padding-left: 2px; }\n' +
    '.treeToggle { cursor: pointer; font-family: monospace; }\n' +
    '.treeLabel { cursor: pointer; }\n' +
    '.treeHighlight { background-color: #0a246a; color: white; }\n';
  document.getElementsByTagName('head')[0].appendChild(style);

  var menu = document.createElement('div');
  menu.className = 'treeMenu';
  menu.id = 'treeMenu';
  menu.appendChild(treeDraw(foldersTree, 0));
  document.body.appendChild(menu);

  if (state && state.highlight >= 0 && treeNodes[state.highlight]) treeHighlight(treeNodes[state.highlight]);
}
)js";

// The variable name is shared with the tree script, so both strings have to change together.
// initializeDocument tests it with typeof, so the menu is still drawn when this check was not
// loaded, and only a value of false stops it. The check has to run before initializeDocument is
// called to have an effect. The double negation turns the last method found, or the missing one,
// into a plain true or false.
const char browser_check_script[] = R"js(// Browser check of the Kavrelin result browser: the tree menu draws with the
// standard DOM, which every current browser offers.
var treeMenuSupported = !!(document.createElement && document.createElementNS && document.getElementsByTagName);
)js";
