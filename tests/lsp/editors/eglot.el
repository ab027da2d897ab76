;;; Emacs' eglot against `stavora lsp`, set up by the README's block (loaded before this file as
;;; the user's init.el): the route file opened as the user opens it, in code page 932, flymake's
;;; diagnostics written out; then line 6 edited and the diagnostics of the edited text written
;;; out again, and the file saved; then a definition, a rename, references, the outline,
;;; completion and formatting.
;;; Each step adds one entry to $STAVORA_EDITOR_OUT (JSON lines), which tests/lsp/editors.py
;;; compares with `stavora check`.
(require 'json)

(defvar stavora-out nil)
(defun stavora-record (step value)
  (push (json-encode `((step . ,step) (value . ,value))) stavora-out))

(defvar stavora-published 0 "How many publishDiagnostics eglot has handled.")
(advice-add 'eglot-handle-notification :after
            (lambda (_server method &rest _)
              (when (eq method 'textDocument/publishDiagnostics)
                (setq stavora-published (1+ stavora-published)))))

(defun stavora-diagnostics (published)
  "Flymake's diagnostics once eglot has handled more than PUBLISHED publications
(an edit moves the old ones with the text until the new ones come), as line,
column (characters, from 0), type and text."
  (let ((deadline (+ (float-time) 20)))
    (while (and (< (float-time) deadline) (<= stavora-published published))
      (accept-process-output nil 0.05))
    (when (<= stavora-published published) (error "no diagnostics came"))
    (flymake-start)
    (accept-process-output nil 0.05)
    (stavora-listed)))

(defun stavora-listed ()
  (mapcar (lambda (d)
            (save-excursion
              (goto-char (flymake-diagnostic-beg d))
              `((line . ,(1- (line-number-at-pos)))
                (character . ,(- (point) (line-beginning-position)))
                (type . ,(symbol-name (flymake-diagnostic-type d)))
                (text . ,(flymake-diagnostic-text d)))))
          (sort (flymake-diagnostics)
                (lambda (a b) (< (flymake-diagnostic-beg a) (flymake-diagnostic-beg b))))))

(defun stavora-names (index)
  "The names of an imenu INDEX, nested as it nests them."
  (vconcat (mapcar (lambda (entry)
                     (if (imenu--subalist-p entry)
                         (vector (car entry) (stavora-names (cdr entry)))
                       (car entry)))
                   index)))

(defun stavora-line (n)
  "The text of line N (from 1)."
  (save-excursion
    (goto-char (point-min))
    (forward-line (1- n))
    (buffer-substring-no-properties (line-beginning-position) (line-end-position))))

(condition-case err
    (progn
      (find-file (getenv "STAVORA_EDITOR_FILE"))
      (unless (eq major-mode 'stavora-route-mode)
        (error "the set-up opens the route file in %s" major-mode))
      (unless (eq (coding-system-base buffer-file-coding-system) 'japanese-cp932)
        (error "the set-up reads the route file as %s" buffer-file-coding-system))
      ;; eglot-ensure connects after the command that opened the file, from post-command-hook,
      ;; which the command loop runs and batch never does.
      (run-hooks 'post-command-hook)
      (require 'eglot)
      (unless (eglot-current-server)
        (error "the set-up started no language server for the route file"))
      (progn
        (stavora-record "opened" (vconcat (stavora-diagnostics 0)))
        (goto-char (point-min))
        (forward-line 5)
        (delete-char 2)
        (insert "駅0002")
        ;; What eglot's idle timer does, which never fires in batch.
        (eglot--signal-textDocument/didChange)
        (stavora-record "edited" (vconcat (stavora-diagnostics stavora-published))))
      (save-buffer)
      (stavora-record "saved" (symbol-name buffer-file-coding-system))
      ;; Definition from 駅0001's value, 港町, to its section's header; then 港町 renamed.
      (goto-char (point-min))
      (forward-line 4)
      (forward-char 7)
      (let* ((identifier (xref-backend-identifier-at-point 'eglot))
             (item (car (xref-backend-definitions 'eglot identifier))))
        (stavora-record "definition" (xref-location-line (xref-item-location item))))
      (eglot-rename "港中央")
      (stavora-record "renamed" (vector (stavora-line 5) (stavora-line 8)))
      (eglot--signal-textDocument/didChange)
      ;; The references of 港中央 (M-?), its header's line and its value's, and a line formatted.
      (goto-char (point-min))
      (forward-line 4)
      (forward-char 7)
      (stavora-record "references"
                      (vconcat (sort (mapcar (lambda (item)
                                               (xref-location-line (xref-item-location item)))
                                             (xref-backend-references
                                              'eglot (xref-backend-identifier-at-point 'eglot)))
                                     #'<)))
      ;; The outline as imenu lists it, and what completion-at-point offers on the empty line
      ;; that ends [港中央].
      (stavora-record "outline" (stavora-names (funcall imenu-create-index-function)))
      (goto-char (point-min))
      (forward-line 15)
      (stavora-record "completion"
                      (vconcat (all-completions "" (nth 2 (eglot-completion-at-point)))))
      (goto-char (point-min))
      (forward-line 17)
      (delete-region (point) (line-end-position))
      (insert "05 =  05   25 45")
      (eglot--signal-textDocument/didChange)
      (eglot-format-buffer)
      (stavora-record "formatted" (stavora-line 18))
      (eglot-shutdown (eglot-current-server)))
  (error (stavora-record "error" (format "%S" err))))

(with-temp-file (getenv "STAVORA_EDITOR_OUT")
  (dolist (line (reverse stavora-out)) (insert line "\n")))
(kill-emacs 0)
