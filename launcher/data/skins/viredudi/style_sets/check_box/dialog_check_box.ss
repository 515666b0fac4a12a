# A 14-pixel box (the box button is font_y_sz + 4 wide) that fills with the
# accent and a tick while checked; the label is plain text.
name
	DIALOG_CHECK_BOX
image_filename
	check
image_path
	$HERE
font_x_sz
	12
font_y_sz
	12
border_left_gap
	2
border_right_gap
	2
