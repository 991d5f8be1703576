/* An example skin for Quillfacet: a Qt style sheet. To use it, copy it to
   x/o.cjs beside the quillfacet executable; the window reads it at start-up. */

QPushButton {
    background-color: #2f6b9a;
    color: white;
    border: 1px solid #1d4a6e;
    border-radius: 4px;
    padding: 2px 8px;
}
QPushButton:hover {
    background-color: #3b80b6;
}
QPushButton:pressed {
    background-color: #1d4a6e;
}

QGroupBox {
    border: 1px solid #9fb4c7;
    border-radius: 4px;
    margin-top: 8px;
}
QGroupBox::title {
    subcontrol-origin: margin;
    left: 8px;
    color: #1d4a6e;
}

QTreeView {
    border: 1px solid #9fb4c7;
    selection-background-color: #3b80b6;
    selection-color: white;
}
QHeaderView::section {
    background-color: #dfe8f0;
    border: none;
    border-right: 1px solid #9fb4c7;
    padding: 2px 4px;
}

QProgressBar {
    border: 1px solid #9fb4c7;
    border-radius: 4px;
    text-align: center;
}
QProgressBar::chunk {
    background-color: #7fb36a;
}
